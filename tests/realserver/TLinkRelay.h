#pragma once

// A relay on the loopback interface between the window and the real server
// that behaves as a bad network link does: it delays what passes, each
// piece by a time of its own (in order, as TCP delivers), and it can stall,
// holding everything in both directions for a while. A relay of TCP
// acknowledges what it takes at once, a link does not: Unacknowledged()
// tells what the window sent that the server has not acknowledged yet, for
// the window's client to count as its own.

#include "NativeSocket.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <sys/ioctl.h>
#endif

class TLinkRelay {
public:
    // Each piece is delayed by a time from min to max ms (0 and 0: none).
    TLinkRelay(int minDelayMs, int maxDelayMs, quint32 seed)
        : FMinDelayMs(minDelayMs), FMaxDelayMs(maxDelayMs), FRandom(seed) {
        FClock.start();
        FTick.setInterval(1);
        FTick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTick, &QTimer::timeout, [this] { Deliver(); });
    }

    bool Listen(const QString& serverHost) {
        FServerHost = serverHost;
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] { Accept(); });
        return FServer.listen(QHostAddress::LocalHost);
    }
    quint16 Port() const { return FServer.serverPort(); }

    // Holds everything, both ways, from now for ms.
    void Stall(int ms) {
        FStallUntil = FClock.elapsed() + ms;
        for (const std::unique_ptr<TPair>& pair : FPairs)
            for (TWay* way : {&pair->Up, &pair->Down})
                for (TPiece& piece : way->Pieces)
                    piece.At = std::max(piece.At, FStallUntil);
    }

    // The window's bytes not yet acknowledged by the server: not yet read
    // from the window's socket, held here, or in the socket to the server.
    std::size_t Unacknowledged() const {
        std::size_t bytes = 0;
        for (const std::unique_ptr<TPair>& pair : FPairs) {
            bytes += std::size_t(pair->Client->bytesAvailable()) + Unread(*pair->Client);
            for (const TPiece& piece : pair->Up.Pieces)
                bytes += std::size_t(piece.Bytes.size());
            bytes += std::size_t(pair->Server.bytesToWrite());
            bytes +=
                NativeSocket::UnacknowledgedBytes(std::intptr_t(pair->Server.socketDescriptor()))
                    .value_or(0);
        }
        return bytes;
    }

private:
    // What the system holds for the socket that has not been read.
    static std::size_t Unread(QTcpSocket& socket) {
        if (socket.socketDescriptor() < 0)
            return 0;
#if defined(_WIN32)
        u_long bytes = 0;
        if (ioctlsocket(SOCKET(socket.socketDescriptor()), FIONREAD, &bytes) != 0)
            return 0;
#else
        int bytes = 0;
        if (ioctl(int(socket.socketDescriptor()), FIONREAD, &bytes) != 0 || bytes < 0)
            return 0;
#endif
        return std::size_t(bytes);
    }

    struct TPiece {
        qint64 At = 0;
        QByteArray Bytes;
    };
    struct TWay {
        std::deque<TPiece> Pieces;
        qint64 LastAt = 0;
        bool Closed = false;
    };
    struct TPair {
        QTcpSocket* Client = nullptr;
        TWay Up;
        TWay Down;
        // Last, so that it goes first: its last signals still find the rest.
        QTcpSocket Server;
    };

    void Take(TWay& way, QByteArray bytes) {
        if (bytes.isEmpty())
            return;
        const int delay =
            FMaxDelayMs > 0 ? FMinDelayMs + int(FRandom.bounded(FMaxDelayMs - FMinDelayMs + 1)) : 0;
        // Never before what came first, nor within a stall.
        const qint64 at = std::max({FClock.elapsed() + delay, way.LastAt, FStallUntil});
        way.LastAt = at;
        way.Pieces.push_back({at, std::move(bytes)});
        FTick.start();
    }

    static void Pass(TWay& way, QTcpSocket& to, qint64 now) {
        while (!way.Pieces.empty() && way.Pieces.front().At <= now) {
            to.write(way.Pieces.front().Bytes);
            to.flush();
            way.Pieces.pop_front();
        }
        if (way.Pieces.empty() && way.Closed)
            to.disconnectFromHost();
    }

    void Deliver() {
        const qint64 now = FClock.elapsed();
        bool waiting = false;
        for (const std::unique_ptr<TPair>& pair : FPairs) {
            if (pair->Client->state() == QAbstractSocket::ConnectedState)
                Pass(pair->Down, *pair->Client, now);
            if (pair->Server.state() == QAbstractSocket::ConnectedState)
                Pass(pair->Up, pair->Server, now);
            waiting = waiting || !pair->Up.Pieces.empty() || !pair->Down.Pieces.empty();
        }
        if (!waiting)
            FTick.stop();
    }

    void Accept() {
        while (QTcpSocket* client = FServer.nextPendingConnection()) {
            auto pair = std::make_unique<TPair>();
            TPair* p = pair.get();
            p->Client = client;
            // The pair goes before the client sockets, which the listening
            // server owns: their last signals must not reach it.
            QObject::connect(client, &QTcpSocket::readyRead, &p->Server,
                             [this, p] { Take(p->Up, p->Client->readAll()); });
            QObject::connect(client, &QTcpSocket::disconnected, &p->Server, [this, p] {
                p->Up.Closed = true;
                FTick.start();
            });
            QObject::connect(&p->Server, &QTcpSocket::readyRead,
                             [this, p] { Take(p->Down, p->Server.readAll()); });
            QObject::connect(&p->Server, &QTcpSocket::disconnected, [this, p] {
                p->Down.Closed = true;
                FTick.start();
            });
            // What came before the server's connection stood goes on then.
            QObject::connect(&p->Server, &QTcpSocket::connected, [this, p] {
                p->Server.setSocketOption(QAbstractSocket::LowDelayOption, 1);
                FTick.start();
            });
            p->Server.connectToHost(FServerHost, 6112);
            FPairs.push_back(std::move(pair));
        }
    }

    int FMinDelayMs;
    int FMaxDelayMs;
    QRandomGenerator FRandom;
    QElapsedTimer FClock;
    qint64 FStallUntil = 0;
    QTimer FTick;
    QString FServerHost;
    QTcpServer FServer;
    std::vector<std::unique_ptr<TPair>> FPairs;
};
