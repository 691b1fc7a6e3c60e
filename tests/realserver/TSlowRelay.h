#pragma once

// A relay on the loopback interface between the window and the real server
// that hands the server's bytes on in small pieces, one every few
// milliseconds, so that its answers reach the window in many receive events
// whatever the timing of the machine: the way they arrive over a slow or
// busy network. What the window sends goes on at once.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <vector>

class TSlowRelay {
public:
    static constexpr qsizetype kPieceBytes = 24;
    static constexpr int kPieceIntervalMs = 10;

    bool Listen(const QString& serverHost) {
        FServerHost = serverHost;
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] { Accept(); });
        return FServer.listen(QHostAddress::LocalHost);
    }
    quint16 Port() const { return FServer.serverPort(); }
    // Closes every connection towards the server, as a server that goes
    // away does: the window gets what was on its way, then the close.
    void CloseServerSides() {
        for (const std::unique_ptr<TPair>& pair : FPairs)
            pair->Server.disconnectFromHost();
    }

private:
    struct TPair {
        QTcpSocket* Client = nullptr;
        QByteArray Pending;
        QTimer Pace;
        bool ServerGone = false;
        // Last, so that it goes first: its last signals still find the rest.
        QTcpSocket Server;
    };

    void Accept() {
        while (QTcpSocket* client = FServer.nextPendingConnection()) {
            auto pair = std::make_unique<TPair>();
            TPair* p = pair.get();
            p->Client = client;
            p->Pace.setInterval(kPieceIntervalMs);
            // The pair goes before the client sockets, which the listening
            // server owns: their last signals must not reach it.
            QObject::connect(client, &QTcpSocket::readyRead, &p->Server,
                             [p] { p->Server.write(p->Client->readAll()); });
            QObject::connect(client, &QTcpSocket::disconnected, &p->Server,
                             [p] { p->Server.disconnectFromHost(); });
            QObject::connect(&p->Server, &QTcpSocket::readyRead, [p] {
                p->Pending += p->Server.readAll();
                p->Pace.start();
            });
            QObject::connect(&p->Server, &QTcpSocket::disconnected, [p] {
                p->ServerGone = true;
                p->Pace.start();
            });
            QObject::connect(&p->Pace, &QTimer::timeout, [p] {
                if (p->Client->state() != QAbstractSocket::ConnectedState) {
                    p->Pace.stop();
                    return;
                }
                if (!p->Pending.isEmpty()) {
                    p->Client->write(p->Pending.left(kPieceBytes));
                    p->Client->flush();
                    p->Pending.remove(0, kPieceBytes);
                }
                if (p->Pending.isEmpty()) {
                    p->Pace.stop();
                    if (p->ServerGone)
                        p->Client->disconnectFromHost();
                }
            });
            p->Server.connectToHost(FServerHost, 6112);
            FPairs.push_back(std::move(pair));
        }
    }

    QString FServerHost;
    QTcpServer FServer;
    std::vector<std::unique_ptr<TPair>> FPairs;
};
