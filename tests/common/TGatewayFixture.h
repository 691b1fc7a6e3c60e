#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

// A scripted chat gateway on the loopback interface, for tests that drive a
// real client over real TCP. It listens on 127.0.0.1 on a free port, accepts
// every connection, records every byte each client sends, and sends only
// what the test tells it to. Everything runs on the test's thread: the wait
// functions spin the event loop, so the client under test keeps working
// while the test waits.
//
// Typical use:
//     TGatewayFixture gateway;
//     QVERIFY(gateway.Listen());
//     client.SetServer("127.0.0.1", gateway.Port());
//     client.Connect();
//     QVERIFY(gateway.WaitForClient());
//     QVERIFY(gateway.WaitForReceived(13));       // the login preamble
//     gateway.SendSegment("2010 NAME abc\r\n");  // first receive event
//     gateway.SendSegment("1007 CHANNEL \"x\"\r\n");
//     QVERIFY(gateway.WaitForReceivedSuffix("/join x\r\n"));
class TGatewayFixture : public QObject {
    Q_OBJECT
public:
    // The pause after each segment, so that consecutive segments arrive at
    // the client as separate receive events.
    static constexpr int kSegmentPauseMs = 50;
    static constexpr int kDefaultTimeoutMs = 5000;

    explicit TGatewayFixture(QObject* parent = nullptr);
    ~TGatewayFixture() override;

    // Starts listening on 127.0.0.1 on a free port.
    bool Listen();
    // The port being listened on (0 before Listen).
    quint16 Port() const;
    static QString Host() { return QStringLiteral("127.0.0.1"); }
    // Stops accepting new connections; connected clients stay connected.
    void StopListening();

    // Waits until a client connection has been accepted since the fixture
    // started (or, with a count, until that many have been accepted).
    bool WaitForClient(int timeoutMs = kDefaultTimeoutMs);
    bool WaitForConnections(int count, int timeoutMs = kDefaultTimeoutMs);
    // Connections accepted so far, open or closed.
    int ConnectionCount() const { return int(FConnections.size()); }
    // True while the latest connection is open on both sides as far as the
    // gateway knows.
    bool ClientConnected() const;

    // Sends bytes to the latest client as one segment: written and flushed,
    // then the event loop runs for pauseMs so that the client takes them as
    // one receive event before the next segment goes out. Any bytes are
    // allowed, NUL and CR or LF on their own included. Without an open
    // connection nothing is sent (a warning says so); the pause still runs.
    void SendSegment(const QByteArray& bytes, int pauseMs = kSegmentPauseMs);
    // Each segment is one receive event, in order.
    void SendSegments(const QList<QByteArray>& segments, int pauseMs = kSegmentPauseMs);

    // Every byte the latest client sent, in order (empty before the first
    // connection). With an index: that connection's bytes, 0 = the first.
    QByteArray Received() const;
    QByteArray Received(int connection) const;
    // Forgets what the latest client sent so far.
    void ClearReceived();
    // Wait until the latest client has sent at least count bytes in all, or
    // until what it sent ends with suffix.
    bool WaitForReceived(qsizetype count, int timeoutMs = kDefaultTimeoutMs);
    bool WaitForReceivedSuffix(const QByteArray& suffix, int timeoutMs = kDefaultTimeoutMs);

    // Closes the latest client connection after what was sent has been
    // flushed; the client sees an orderly close. Sending part of a line
    // first and then closing gives a close in mid-line.
    void CloseClient();
    // Drops the latest client connection at once, without flushing.
    void AbortClient();
    // Resets the latest client connection: the client sees a reset (RST),
    // not an orderly close, and whatever was not yet sent is dropped.
    void ResetClient();
    // Waits until the latest client has closed its end (or the gateway did).
    bool WaitForClientClosed(int timeoutMs = kDefaultTimeoutMs);

    // A loopback port on which nothing listens: a connect to it is refused.
    // The port stays reserved (bound, never listening) for the fixture's
    // life, so no other test can take it meanwhile.
    quint16 RefusingPort();

    // Optional hooks for scripted replies: called when a client connects
    // (with its index) and whenever bytes arrive from it (with the new
    // bytes). Sending from inside a hook is allowed.
    std::function<void(int connection)> OnClientConnected;
    std::function<void(int connection, const QByteArray& bytes)> OnClientBytes;

private:
    struct TConnection {
        QTcpSocket* Socket = nullptr;
        QByteArray Received;
        bool Open = true;
    };

    void HandleNewConnection();
    TConnection* Latest();
    const TConnection* Latest() const;

    QTcpServer* FServer = nullptr;
    std::vector<std::unique_ptr<TConnection>> FConnections;
    QTcpSocket* FRefusingHolder = nullptr;
};
