#!/usr/bin/env python3
"""The other end of the installed Windows program in the Windows test step
(scripts/test.d/35-windows.sh), on the loopback interface only.

  peer.py gateway ADDRESS LOG   a scripted gateway on ADDRESS:6112 for one
                                session: it answers the login of "alice",
                                puts her into "Pelbo Test" beside "bob" and
                                has bob say "hallo alice"
  peer.py member ADDRESS LOG    "bob" (password "secret") in "Pelbo Test"
                                on a real server at ADDRESS:6112; once alice
                                joins he says "hallo alice"

Both write every line they receive to LOG, one a line as it came (without
CR LF), and a line "READY" once they listen or are in the channel; the step
reads LOG to see what the program sent. Both end when the other side closes
or after two minutes, whichever comes first.
"""
import socket
import sys
import time

CHANNEL = b"Pelbo Test"
DEADLINE = time.monotonic() + 120


class Lines:
    """The lines of a socket, each written to the log as it arrives."""

    def __init__(self, sock, log):
        self.sock = sock
        self.log = log
        self.buffer = b""

    def note(self, text):
        self.log.write(text + b"\n")
        self.log.flush()

    def next(self):
        while b"\n" not in self.buffer:
            self.sock.settimeout(max(0.1, DEADLINE - time.monotonic()))
            data = self.sock.recv(65536)
            if not data:
                return None
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\n", 1)
        line = line.rstrip(b"\r").lstrip(b"\0")
        self.note(line)
        return line

    def until(self, test):
        while True:
            line = self.next()
            if line is None or test(line):
                return line


def gateway(address, log):
    server = socket.create_server((address, 6112))
    Lines(None, log).note(b"READY")
    server.settimeout(DEADLINE - time.monotonic())
    sock, _ = server.accept()
    lines = Lines(sock, log)
    # The preamble: the login's first byte, then the account and the password.
    account = lines.next()
    if account is None or lines.next() is None:
        return
    name = account.lstrip(b"\x03\x04")
    # Two receive events complete the login.
    sock.sendall(b"2010 NAME " + name + b"\r\n")
    time.sleep(0.2)
    sock.sendall(b'1018 INFO "Willkommen"\r\n')
    if lines.until(lambda line: line.startswith(b"/join ")) is None:
        return
    sock.sendall(b'1007 CHANNEL "' + CHANNEL + b'"\r\n'
                 b"1001 USER " + name + b" 0010 [CHAT]\r\n"
                 b"1001 USER bob 0010 [CHAT]\r\n")
    time.sleep(0.2)
    sock.sendall(b'1005 TALK bob 0010 "hallo alice"\r\n')
    lines.until(lambda line: False)


def member(address, log):
    sock = socket.create_connection((address, 6112), timeout=10)
    lines = Lines(sock, log)
    sock.sendall(b"\x03\x04bob\r\nsecret\r\n")
    sock.sendall(b"/join " + CHANNEL + b"\r\n")
    if lines.until(lambda line: line.startswith(b"1007 CHANNEL")) is None:
        return
    lines.note(b"READY")
    if lines.until(lambda line: line.startswith(b"1002 JOIN alice ")) is None:
        return
    time.sleep(0.5)
    sock.sendall(b"hallo alice\r\n")
    lines.until(lambda line: False)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("gateway", "member"):
        sys.exit(__doc__)
    with open(sys.argv[3], "ab") as log:
        try:
            (gateway if sys.argv[1] == "gateway" else member)(sys.argv[2], log)
        except (OSError, socket.timeout) as error:
            log.write(b"ERROR " + str(error).encode() + b"\n")
            sys.exit(1)


if __name__ == "__main__":
    main()
