/*
 * Plays the server for a client under test: it accepts connections on the loopback interface,
 * records what each one sends and writes what the test dictates. Every accepted socket gets a
 * record that is kept after the connection closes, so an index stays valid for the fixture's life.
 * Socket signals fill the records, while sending, closing and most queries act on the newest one.
 * The waits run the event loop, without which neither those signals nor a client in the same
 * thread would make progress.
 */
#include "TGatewayFixture.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

TGatewayFixture::TGatewayFixture(QObject* parent) : QObject(parent), FServer(new QTcpServer(this)) {
    // Qt follows the machine's proxy settings (http_proxy, the desktop's);
    // a client under test must reach this gateway straight, and a failing
    // attempt must not hand its host name to a proxy off the machine.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    connect(FServer, &QTcpServer::newConnection, this, &TGatewayFixture::HandleNewConnection);
}

TGatewayFixture::~TGatewayFixture() {
    for (auto& connection : FConnections) {
        if (connection->Socket) {
            // Aborting an open socket emits disconnected, whose handler writes to the record, so
            // the handlers are unhooked first.
            connection->Socket->disconnect(this);
            connection->Socket->abort();
        }
    }
}

bool TGatewayFixture::Listen() {
    if (FServer->isListening())
        return true;
    // Port 0 lets the system pick a free port, so that tests running side by side do not collide.
    return FServer->listen(QHostAddress::LocalHost, 0);
}

quint16 TGatewayFixture::Port() const {
    return FServer->isListening() ? FServer->serverPort() : 0;
}

void TGatewayFixture::StopListening() {
    // Ends only the accepting; connections already made stay open.
    FServer->close();
}

bool TGatewayFixture::WaitForClient(int timeoutMs) {
    return WaitForConnections(1, timeoutMs);
}

bool TGatewayFixture::WaitForConnections(int count, int timeoutMs) {
    // Counts closed connections too, so waiting for a further one needs the former count plus one.
    return QTest::qWaitFor([&] { return ConnectionCount() >= count; }, timeoutMs);
}

bool TGatewayFixture::ClientConnected() const {
    const TConnection* connection = Latest();
    return connection && connection->Open;
}

void TGatewayFixture::SendSegment(const QByteArray& bytes, int pauseMs) {
    TConnection* connection = Latest();
    if (connection && connection->Open) {
        connection->Socket->write(bytes);
        connection->Socket->flush();
    } else {
        qWarning("TGatewayFixture: no open client connection, segment not sent");
    }
    // The pause runs the event loop, giving the client time to read this segment before the next
    // is written; TCP may otherwise join the two. It passes even when nothing was sent.
    QTest::qWait(pauseMs);
}

void TGatewayFixture::SendSegments(const QList<QByteArray>& segments, int pauseMs) {
    for (const QByteArray& segment : segments)
        SendSegment(segment, pauseMs);
}

QByteArray TGatewayFixture::Received() const {
    const TConnection* connection = Latest();
    return connection ? connection->Received : QByteArray();
}

QByteArray TGatewayFixture::Received(int connection) const {
    if (connection < 0 || connection >= ConnectionCount())
        return {};
    return FConnections[std::size_t(connection)]->Received;
}

void TGatewayFixture::ClearReceived() {
    if (TConnection* connection = Latest())
        connection->Received.clear();
}

bool TGatewayFixture::WaitForReceived(qsizetype count, int timeoutMs) {
    // Counts the newest connection's bytes since it opened or since ClearReceived. A connection
    // accepted during the wait takes over, and the count starts again with its bytes.
    return QTest::qWaitFor([&] { return Received().size() >= count; }, timeoutMs);
}

bool TGatewayFixture::WaitForReceivedSuffix(const QByteArray& suffix, int timeoutMs) {
    // The suffix must stand at the very end: bytes arriving behind it make the condition false
    // again.
    return QTest::qWaitFor([&] { return Received().endsWith(suffix); }, timeoutMs);
}

void TGatewayFixture::CloseClient() {
    TConnection* connection = Latest();
    // An orderly close that first sends what is still to be written. Open stays true until the
    // disconnected signal, so a test that needs the end waits with WaitForClientClosed.
    if (connection && connection->Open)
        connection->Socket->disconnectFromHost();
}

void TGatewayFixture::AbortClient() {
    TConnection* connection = Latest();
    if (connection && connection->Open) {
        connection->Open = false;
        // Drops unsent data and closes at once, unlike CloseClient.
        connection->Socket->abort();
    }
}

void TGatewayFixture::ResetClient() {
    TConnection* connection = Latest();
    if (!connection || !connection->Open)
        return;
    // A close that lingers for no time at all sends a reset.
    linger noLinger{};
    noLinger.l_onoff = 1;
    noLinger.l_linger = 0;
    // Has to come before the abort, after which the socket no longer has a descriptor to set the
    // option on.
    setsockopt(connection->Socket->socketDescriptor(), SOL_SOCKET, SO_LINGER,
               reinterpret_cast<const char*>(&noLinger), sizeof noLinger);
    connection->Open = false;
    connection->Socket->abort();
}

bool TGatewayFixture::WaitForClientClosed(int timeoutMs) {
    // True at once if no client has ever connected.
    return QTest::qWaitFor([&] { return !ClientConnected(); }, timeoutMs);
}

quint16 TGatewayFixture::RefusingPort() {
    if (!FRefusingHolder) {
        // Bound but never listening: the kernel refuses connects to it.
        FRefusingHolder = new QTcpSocket(this);
        if (!FRefusingHolder->bind(QHostAddress::LocalHost, 0))
            return 0;
    }
    // The holder stays bound as long as the fixture lives, so repeated calls give the same port
    // and no other program can take it. 0 means that binding failed.
    return FRefusingHolder->localPort();
}

void TGatewayFixture::HandleNewConnection() {
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        auto connection = std::make_unique<TConnection>();
        connection->Socket = socket;
        // The pointer stays good as the list grows, because the vector moves the owning pointers
        // and not the records themselves.
        TConnection* raw = connection.get();
        const int index = int(FConnections.size());
        FConnections.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw, index] {
            const QByteArray bytes = raw->Socket->readAll();
            // Appended before the hook runs, so that a hook asking for Received already finds the
            // new bytes there.
            raw->Received += bytes;
            if (OnClientBytes)
                OnClientBytes(index, bytes);
        });
        connect(socket, &QTcpSocket::disconnected, this, [raw] { raw->Open = false; });
        // Called once the record is the newest and its signals are connected, so the hook can
        // answer the client straight away.
        if (OnClientConnected)
            OnClientConnected(index);
    }
}

TGatewayFixture::TConnection* TGatewayFixture::Latest() {
    // The newest connection even if it is closed; an older one that is still open is not used in
    // its place.
    return FConnections.empty() ? nullptr : FConnections.back().get();
}

const TGatewayFixture::TConnection* TGatewayFixture::Latest() const {
    return FConnections.empty() ? nullptr : FConnections.back().get();
}
