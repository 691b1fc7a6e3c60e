#pragma once

// A bare client of the chat protocol for tests against a real server: the
// login bytes, lines out (spaced, to stay below the server's flood limit)
// and lines in.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>

inline constexpr int kWaitMs = 10000;
// The server lets one client send at most 5 lines in 5 s.
inline constexpr int kLineSpacingMs = 2000;

// A bare client of the protocol: the login bytes, lines out, lines in.
class TRawClient {
public:
    bool LogIn(const QString& host, const QByteArray& account, const QByteArray& password) {
        Socket.connectToHost(host, 6112);
        if (!Socket.waitForConnected(kWaitMs))
            return false;
        Socket.write("\x03\x04" + account + "\r\n" + password + "\r\n");
        return WaitForLine([&](const QByteArray& line) { return line == "2010 NAME " + account; });
    }

    void Send(const QByteArray& text) {
        SpaceLines();
        Socket.write(text + "\r\n");
        Socket.flush();
    }

    // Waits for a line the predicate accepts, among all lines received so
    // far and those still to come.
    template <class TPredicate> bool WaitForLine(TPredicate accept, int timeoutMs = kWaitMs) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            Read();
            for (const QByteArray& line : Lines) {
                if (accept(line))
                    return true;
            }
            if (clock.elapsed() > timeoutMs || Socket.state() != QAbstractSocket::ConnectedState)
                return false;
            QTest::qWait(20);
        }
    }

    bool WaitForLineStarting(const QByteArray& start, const QByteArray& contains = {}) {
        return WaitForLine([&](const QByteArray& line) {
            return line.startsWith(start) && line.contains(contains);
        });
    }

    // Forgets the lines received so far.
    void Forget() {
        Read();
        Lines.clear();
    }

    // Whether a line with this start has come, without waiting for one.
    bool Seen(const QByteArray& start) {
        Read();
        return std::any_of(Lines.begin(), Lines.end(),
                           [&](const QByteArray& line) { return line.startsWith(start); });
    }

    QList<QByteArray> Lines;

private:
    void Read() {
        Pending += Socket.readAll();
        for (qsizetype end = Pending.indexOf("\r\n"); end >= 0; end = Pending.indexOf("\r\n")) {
            Lines << Pending.left(end);
            Pending.remove(0, end + 2);
        }
    }

    void SpaceLines() {
        if (LastSend.isValid() && LastSend.elapsed() < kLineSpacingMs)
            QTest::qWait(int(kLineSpacingMs - LastSend.elapsed()));
        LastSend.start();
    }

    QTcpSocket Socket;
    QByteArray Pending;
    QElapsedTimer LastSend;
};
