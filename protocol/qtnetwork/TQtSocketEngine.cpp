/*
 * Drives one TCP connection by handing each call to a QTcpSocket and reporting what happens
 * through the callbacks inherited from TSocketEngine. The constructor wires the socket's signals
 * to those callbacks, which are looked up when a signal fires, so an owner can set them after
 * construction. Error translates Qt's codes, so callers need no Qt Network types.
 */
#include "TQtSocketEngine.h"

#include <QTcpSocket>

namespace {

void Raise(const std::function<void()>& notify) {
    // Calling an empty std::function would throw, so a notification without a listener is dropped.
    if (notify)
        notify();
}

} // namespace

TQtSocketEngine::TQtSocketEngine(QObject* parent)
    : TSocketEngine(parent), FSocket(new QTcpSocket(this)) {
    // A host name is looked up before this state is reached, so OnConnecting marks the connection
    // attempt itself, not the call to ConnectToHost.
    connect(FSocket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState)
            Raise(OnConnecting);
    });
    connect(FSocket, &QTcpSocket::connected, this, [this] { Raise(OnConnected); });
    connect(FSocket, &QTcpSocket::disconnected, this, [this] { Raise(OnDisconnected); });
    connect(FSocket, &QTcpSocket::readyRead, this, [this] { Raise(OnReadyRead); });
    connect(FSocket, &QTcpSocket::errorOccurred, this, [this] { Raise(OnError); });
}

void TQtSocketEngine::ConnectToHost(const QString& host, quint16 port) {
    FSocket->connectToHost(host, port);
}

void TQtSocketEngine::Abort() {
    FSocket->abort();
}

void TQtSocketEngine::Flush() {
    FSocket->flush();
}

qint64 TQtSocketEngine::BytesAvailable() const {
    return FSocket->bytesAvailable();
}

// Counts what Qt still buffers: zero means the system took the bytes, not that the server has
// them.
qint64 TQtSocketEngine::BytesToWrite() const {
    return FSocket->bytesToWrite();
}

qint64 TQtSocketEngine::Read(char* data, qint64 size) {
    return FSocket->read(data, size);
}

qint64 TQtSocketEngine::Write(const char* data, qint64 size) {
    return FSocket->write(data, size);
}

void TQtSocketEngine::SetReadBufferSize(qint64 bytes) {
    FSocket->setReadBufferSize(bytes);
}

qintptr TQtSocketEngine::SocketDescriptor() const {
    return FSocket->socketDescriptor();
}

void TQtSocketEngine::SetLowDelay(bool on) {
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, on ? 1 : 0);
}

TSocketError TQtSocketEngine::Error() const {
    using E = QAbstractSocket::SocketError;
    switch (FSocket->error()) {
    case E::ConnectionRefusedError:
    // A refusing proxy is not told apart from a refusing server, while a closed or unknown proxy
    // has a value of its own.
    case E::ProxyConnectionRefusedError:
        return TSocketError::ConnectionRefused;
    case E::RemoteHostClosedError:
        return TSocketError::RemoteHostClosed;
    case E::ProxyConnectionClosedError:
        return TSocketError::ProxyClosed;
    case E::HostNotFoundError:
        return TSocketError::HostNotFound;
    case E::ProxyNotFoundError:
        return TSocketError::ProxyNotFound;
    case E::SocketAccessError:
    case E::ProxyAuthenticationRequiredError:
        return TSocketError::SocketAccess;
    case E::SocketResourceError:
        return TSocketError::SocketResource;
    case E::SocketTimeoutError:
    case E::ProxyConnectionTimeoutError:
        return TSocketError::SocketTimeout;
    case E::DatagramTooLargeError:
        return TSocketError::DatagramTooLarge;
    case E::NetworkError:
        return TSocketError::Network;
    case E::AddressInUseError:
        return TSocketError::AddressInUse;
    case E::SocketAddressNotAvailableError:
        return TSocketError::AddressNotAvailable;
    case E::UnsupportedSocketOperationError:
        return TSocketError::UnsupportedOperation;
    case E::UnfinishedSocketOperationError:
        return TSocketError::UnfinishedOperation;
    case E::TemporaryError:
        return TSocketError::Temporary;
    case E::OperationError:
        return TSocketError::Operation;
    // Also takes UnknownSocketError, which Qt reports before the first failure, and the TLS
    // errors.
    default:
        return TSocketError::Other;
    }
}
