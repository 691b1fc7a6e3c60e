#include "TClientSocket.h"

#include "ApplicationError.h"
#include "EventGuard.h"
#include "NativeSocket.h"
#include "THangUpWatch.h"
#include "TextCodec.h"

#include <QTcpSocket>
#include <algorithm>
#include <cstdint>

namespace {

// Qt's socket errors as the Windows Sockets numbers users know from error
// boxes, with their German descriptions.
struct TWinSockError {
    int Code;
    const char* Text;
};

TWinSockError WinSockError(QAbstractSocket::SocketError error) {
    using E = QAbstractSocket::SocketError;
    switch (error) {
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
        return {10061, "Es konnte keine Verbindung hergestellt werden, da der Zielcomputer die "
                       "Verbindung verweigerte."};
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
        return {10054, "Eine vorhandene Verbindung wurde vom Remotehost geschlossen."};
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
        return {11001, "Der angegebene Host ist unbekannt."};
    case E::SocketAccessError:
    case E::ProxyAuthenticationRequiredError:
        return {10013, "Der Zugriff auf einen Socket war aufgrund der Zugriffsrechte des Sockets "
                       "unzulässig."};
    case E::SocketResourceError:
        return {10055, "Es ist nicht genügend Pufferspeicher vorhanden."};
    case E::SocketTimeoutError:
    case E::ProxyConnectionTimeoutError:
        return {10060, "Ein Verbindungsversuch ist fehlgeschlagen, da die Gegenstelle nach einer "
                       "bestimmten Zeitspanne nicht richtig reagiert hat."};
    case E::DatagramTooLargeError:
        return {10040, "Die Nachricht ist zu lang."};
    case E::NetworkError:
        return {10051, "Das Netzwerk ist nicht erreichbar."};
    case E::AddressInUseError:
        return {10048, "Die Adresse wird bereits verwendet."};
    case E::SocketAddressNotAvailableError:
        return {10049, "Die angeforderte Adresse ist in diesem Kontext ungültig."};
    case E::UnsupportedSocketOperationError:
        return {10045, "Der Vorgang wird vom Socket nicht unterstützt."};
    case E::UnfinishedSocketOperationError:
        return {10036, "Ein blockierender Vorgang wird zurzeit ausgeführt."};
    case E::TemporaryError:
        return {10035, "Ein nicht blockierender Socketvorgang konnte nicht sofort ausgeführt "
                       "werden."};
    case E::OperationError:
        return {10022, "Ein ungültiges Argument wurde angegeben."};
    default:
        return {10053, "Eine bestehende Verbindung wurde abgebrochen."};
    }
}

const QString kActiveRefusal =
    QStringLiteral("Der Wert kann nicht geändert werden, während der Socket aktiv ist");

} // namespace

TClientSocket::TClientSocket(QObject* owner) : QObject(owner) {}

TClientSocket::~TClientSocket() {
    // No notification may reach a half-destroyed owner.
    RetireSocket();
}

bool TClientSocket::SetHost(std::string_view host) {
    // Only a connection that stands compares: its letters as text, so that
    // case is ignored beyond ASCII too.
    if (FConnected && !AcceptChange(TextCodec::FromBytes(host).compare(TextCodec::FromBytes(FHost),
                                                                       Qt::CaseInsensitive) == 0))
        return false;
    if (!FConnected)
        FHost = host;
    return true;
}

bool TClientSocket::SetPort(int port) {
    if (!AcceptChange(port == FPort))
        return false;
    FPort = port;
    return true;
}

bool TClientSocket::AcceptChange(bool unchanged) const {
    // While connected only the value already set is accepted.
    if (!FConnected || unchanged)
        return true;
    ApplicationError::Show(kActiveRefusal);
    return false;
}

void TClientSocket::SetActive(bool active) {
    if (active) {
        if (FConnected)
            return;
        // A new attempt replaces one still under way.
        StartAttempt();
        return;
    }
    if (FConnected) {
        FConnected = false;
        // What was sent last (a line typed just before the close) still
        // goes out; then the connection closes at once.
        FSocket->flush();
        RetireSocket();
        Raise(FOnSocketDisconnect);
        return;
    }
    // An attempt still looking up or connecting is abandoned quietly.
    RetireSocket();
}

bool TClientSocket::ReceiveText(std::string& text) {
    if (!FSocket) {
        text.clear();
        return true;
    }
    if (FFailNextReceive) {
        text.clear();
        FFailNextReceive = false;
        FailEstablished(TErrorEvent::Receive, QAbstractSocket::NetworkError, "recv");
        return false;
    }
    const qint64 available = FSocket->bytesAvailable();
    if (available <= 0) {
        text.clear();
        return true;
    }
    // The read overwrites the bytes the buffer holds from the last one; only
    // what it needs beyond them is cleared first, as resize() does.
    if (text.size() < std::size_t(available))
        text.resize(static_cast<std::size_t>(available));
    const qint64 got = FSocket->read(text.data(), available);
    if (got < 0) {
        text.clear();
        FailEstablished(TErrorEvent::Receive, FSocket->error(), "recv");
        return false;
    }
    text.resize(static_cast<std::size_t>(got));
    return true;
}

void TClientSocket::HoldReading(bool hold) {
    if (FHoldReading == hold)
        return;
    FHoldReading = hold;
    if (hold) {
        // Unread data must not hide the end of the connection: the server
        // closing or resetting it ends it now, as when reading, and with
        // it what is held.
        if (FSocket && FConnected) {
            FHangUpWatch = new THangUpWatch(FSocket->socketDescriptor(), this);
            connect(FHangUpWatch, &THangUpWatch::HungUp, this, &TClientSocket::HandleDisconnected);
        }
        return;
    }
    StopHangUpWatch();
    if (FReadPosted || !FSocket || FSocket->bytesAvailable() <= 0)
        return;
    // The socket does not tell again of data it already holds.
    FReadPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FReadPosted = false;
            if (FSocket && FSocket->bytesAvailable() > 0)
                HandleReadyRead();
        },
        Qt::QueuedConnection);
}

void TClientSocket::SetReadPiece(qint64 bytes) {
    FReadPiece = bytes;
    if (FSocket)
        FSocket->setReadBufferSize(bytes);
}

void TClientSocket::SendText(std::string_view text) {
    if (!FConnected || !FSocket || text.empty())
        return;
    if (FSocket->write(text.data(), qint64(text.size())) < 0)
        FailEstablished(TErrorEvent::Send, FSocket->error(), "send");
}

std::optional<std::size_t> TClientSocket::UnacknowledgedBytes() const {
    if (!FSocket || !FConnected)
        return std::size_t(0);
    const auto unsent = std::size_t(std::max<qint64>(FSocket->bytesToWrite(), 0));
    const std::optional<std::size_t> system =
        NativeSocket::UnacknowledgedBytes(std::intptr_t(FSocket->socketDescriptor()));
    // What Qt still holds is unacknowledged, whether the system tells or not.
    if (!system)
        return unsent > 0 ? std::optional(unsent) : std::nullopt;
    return *system + unsent;
}

void TClientSocket::StartAttempt() {
    RetireSocket();
    // A fresh socket per attempt: nothing of an abandoned attempt can
    // notify us later.
    FSocket = new QTcpSocket(this);
    // A flood arrives as receive events of at most this size, so the event
    // loop runs between them and the window keeps answering; what is not
    // read yet waits in the system's buffer, not in ours.
    FSocket->setReadBufferSize(FReadPiece);
    connect(FSocket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState)
            RunGuarded([this] { Raise(FOnSocketConnecting); });
    });
    connect(FSocket, &QTcpSocket::connected, this, &TClientSocket::HandleConnected);
    connect(FSocket, &QTcpSocket::disconnected, this, &TClientSocket::HandleDisconnected);
    connect(FSocket, &QTcpSocket::readyRead, this, &TClientSocket::HandleReadyRead);
    connect(FSocket, &QTcpSocket::errorOccurred, this, &TClientSocket::HandleSocketError);
    // The look-up notification belongs to the start of the attempt itself,
    // so whoever starts it sees it before SetActive returns.
    Raise(FOnSocketLookup);
    if (FSocket)
        FSocket->connectToHost(TextCodec::FromBytes(FHost), quint16(FPort));
}

void TClientSocket::StopHangUpWatch() {
    if (!FHangUpWatch)
        return;
    // It may be emitting the signal that brought us here.
    FHangUpWatch->disconnect(this);
    FHangUpWatch->deleteLater();
    FHangUpWatch = nullptr;
}

void TClientSocket::RetireSocket() {
    // Nothing is held back for a connection that is gone.
    FHoldReading = false;
    StopHangUpWatch();
    if (!FSocket)
        return;
    QTcpSocket* socket = FSocket;
    FSocket = nullptr;
    socket->disconnect(this);
    socket->abort();
    // It may be emitting the signal that brought us here.
    socket->deleteLater();
}

void TClientSocket::HandleConnected() {
    FConnected = true;
    // A line goes out when written: Nagle's algorithm would hold a piece
    // for an acknowledgement, unseen by the pacing of what is sent.
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    RunGuarded([this] { Raise(FOnSocketConnect); });
}

void TClientSocket::HandleDisconnected() {
    if (!FConnected)
        return;
    FConnected = false;
    RetireSocket();
    RunGuarded([this] { Raise(FOnSocketDisconnect); });
}

void TClientSocket::HandleReadyRead() {
    if (!FSocket || !FConnected || FHoldReading)
        return;
    RunGuarded([this] { Raise(FOnSocketRead); });
}

void TClientSocket::HandleSocketError() {
    if (!FSocket)
        return;
    const QAbstractSocket::SocketError error = FSocket->error();
    // The server closing the connection is an ordinary disconnect.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    if (FConnected) {
        FailEstablished(FSocket->bytesToWrite() > 0 ? TErrorEvent::Send : TErrorEvent::Receive,
                        error, FSocket->bytesToWrite() > 0 ? "send" : "recv");
        return;
    }
    if (error == QAbstractSocket::HostNotFoundError) {
        // A failed look-up closes the socket like a disconnect, then tells
        // the user; it raises no error notification.
        RetireSocket();
        RunGuarded([this] { Raise(FOnSocketDisconnect); });
        ShowApiError(WinSockError(error).Code, WinSockError(error).Text, "ASync Lookup");
        return;
    }
    RetireSocket();
    int code = WinSockError(error).Code;
    RunGuarded([this, &code] {
        if (FOnSocketError)
            FOnSocketError(TErrorEvent::Connect, code);
    });
    if (code != 0)
        ApplicationError::Show(QStringLiteral("Asynchroner Socket-Fehler %1").arg(code));
}

void TClientSocket::FailEstablished(TErrorEvent kind, QAbstractSocket::SocketError error,
                                    const char* api) {
    const TWinSockError winError = WinSockError(error);
    int code = winError.Code;
    RunGuarded([this, kind, &code] {
        if (FOnSocketError)
            FOnSocketError(kind, code);
    });
    if (code == 0)
        return;
    // Unhandled: the socket closes the connection itself, then reports.
    if (FConnected) {
        FConnected = false;
        RetireSocket();
        RunGuarded([this] { Raise(FOnSocketDisconnect); });
    }
    ShowApiError(code, winError.Text, api);
}

void TClientSocket::ShowApiError(int code, const char* text, const char* api) {
    ApplicationError::Show(QStringLiteral("Windows-Socket-Fehler: %1 (%2), auf API '%3'")
                               .arg(QString::fromUtf8(text))
                               .arg(code)
                               .arg(QLatin1String(api)));
}
