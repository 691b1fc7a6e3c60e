#!/usr/bin/python3
"""A screen reader's view of Pelbo over the accessibility bus (AT-SPI).

Starts the peer program, finds its chat log by role and name, reads its
text, asks for more lines and checks that the bus tells of them, and reads
the status word and the line counter. Exits non-zero on any difference.
"""
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Qt's bridge answers the older text calls, which PyGObject marks deprecated.
warnings.filterwarnings("ignore", category=DeprecationWarning)

APP = "pelbo-atspi-peer"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def find_app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == APP:
            return app
    return None


def walk(node, depth=0):
    yield node
    if depth > 40:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find(app, role, name=None, predicate=None):
    for node in walk(app):
        if node.get_role() != role:
            continue
        if name is not None and node.get_name() != name:
            continue
        if predicate is not None and not predicate(node):
            continue
        return node
    return None


def whole_text(node):
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def main(peer):
    proc = subprocess.Popen([peer], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        if proc.stdout.readline().strip() != "ready":
            fail("the peer did not start")
        app = None
        for _ in range(100):
            app = find_app()
            if app is not None:
                break
            time.sleep(0.1)
        if app is None:
            fail("the peer is not on the accessibility bus")

        log = find(app, Atspi.Role.TEXT, "Chatverlauf")
        if log is None:
            fail("no text named Chatverlauf")
        states = log.get_state_set()
        if states.contains(Atspi.StateType.EDITABLE):
            fail("the log is editable")
        if not states.contains(Atspi.StateType.MULTI_LINE):
            fail("the log is not multi-line")
        lines = whole_text(log).split("\n")
        if len(lines) != 2 or not lines[0].endswith("erste Zeile") or not lines[1].endswith("zweite Zeile"):
            fail("the log reads %r" % lines)
        line = Atspi.Text.get_text_at_offset(log, 3, Atspi.TextBoundaryType.LINE_START)
        if not line.content.endswith("erste Zeile\n") or line.start_offset != 0:
            fail("the first line reads %r from %d" % (line.content, line.start_offset))

        inserted = []

        def on_insert(event):
            if event.source == log:
                inserted.append(event.any_data)

        listener = Atspi.EventListener.new(on_insert)
        listener.register("object:text-changed:insert")
        proc.stdin.write("more\n")
        proc.stdin.flush()
        loop = GLib.MainLoop()
        deadline = time.monotonic() + 10

        def check():
            if len(inserted) >= 2 or time.monotonic() > deadline:
                loop.quit()
                return False
            return True

        GLib.timeout_add(50, check)
        loop.run()
        listener.deregister("object:text-changed:insert")
        told = "".join(inserted)
        if told.count("\n") != 2 or "Runde 1, a" not in told or "Runde 1, b" not in told:
            fail("the bus told %r" % inserted)
        if not whole_text(log).endswith("Runde 1, b"):
            fail("the log ends %r" % whole_text(log)[-40:])

        counter = find(app, Atspi.Role.LABEL, "Es sind 4 Zeile(n) im Chatpuffer.")
        if counter is None:
            fail("no line counter reading 4 lines")
        status = find(app, Atspi.Role.STATIC, "offline")
        if status is None:
            status = find(app, Atspi.Role.LABEL, "offline")
        if status is None:
            fail("no status word 'offline'")
        print("ok: the log, its new lines, the counter and the status word read over AT-SPI")
    finally:
        try:
            proc.stdin.write("quit\n")
            proc.stdin.flush()
        except BrokenPipeError:
            pass
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()


if __name__ == "__main__":
    main(sys.argv[1])
