#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Why a connection failed or ended, in the terms the client socket tells
// the user about.
enum class TSocketError {
    ConnectionRefused,
    RemoteHostClosed,
    // The proxy, not the server, closed the connection.
    ProxyClosed,
    HostNotFound,
    ProxyNotFound,
    SocketAccess,
    SocketResource,
    SocketTimeout,
    DatagramTooLarge,
    Network,
    AddressInUse,
    AddressNotAvailable,
    UnsupportedOperation,
    UnfinishedOperation,
    Temporary,
    Operation,
    Other
};

// One TCP connection as the client socket drives it. The implementation
// lives apart from the program (qtnetwork/), so that Qt Network and the
// libraries it brings are loaded when the first connection is made, not
// at every start. Notifications come from the event loop; none comes once
// they are cleared.
class TSocketEngine : public QObject {
public:
    using QObject::QObject;

    virtual void ConnectToHost(const QString& host, quint16 port) = 0;
    virtual void Abort() = 0;
    virtual void Flush() = 0;
    virtual qint64 BytesAvailable() const = 0;
    virtual qint64 BytesToWrite() const = 0;
    virtual qint64 Read(char* data, qint64 size) = 0;
    virtual qint64 Write(const char* data, qint64 size) = 0;
    virtual void SetReadBufferSize(qint64 bytes) = 0;
    // The system's socket, for what only the system can say of it; -1
    // before the connection is made.
    virtual qintptr SocketDescriptor() const = 0;
    // Nagle's algorithm off (on) for this connection.
    virtual void SetLowDelay(bool on) = 0;
    virtual TSocketError Error() const = 0;

    std::function<void()> OnConnecting;
    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;
    std::function<void()> OnReadyRead;
    std::function<void()> OnError;
};

// A new, unconnected engine owned by parent; null, with the reason in
// failure, where none can be made (the module that holds it is missing).
// The program loads it from its module; tests and benchmarks link it in.
TSocketEngine* NewSocketEngine(QObject* parent, QString& failure);
