#include "TClientSocket.h"

#include "ApplicationError.h"
#include "EventGuard.h"
#include "NativeSocket.h"
#include "THangUpWatch.h"
#include "TextCodec.h"

#include <algorithm>
#include <cstdint>

namespace {

// Socket errors as the Windows Sockets numbers users know from error
// boxes, with their German descriptions.
struct TWinSockError {
    int Code;
    const char* Text;
};

TWinSockError WinSockError(TSocketError error) {
    using E = TSocketError;
    switch (error) {
    case E::ConnectionRefused:
        return {10061, "Es konnte keine Verbindung hergestellt werden, da der Zielcomputer die "
                       "Verbindung verweigerte."};
    case E::RemoteHostClosed:
    case E::ProxyClosed:
        return {10054, "Eine vorhandene Verbindung wurde vom Remotehost geschlossen."};
    case E::HostNotFound:
    case E::ProxyNotFound:
        return {11001, "Der angegebene Host ist unbekannt."};
    case E::SocketAccess:
        return {10013, "Der Zugriff auf einen Socket war aufgrund der Zugriffsrechte des Sockets "
                       "unzulässig."};
    case E::SocketResource:
        return {10055, "Es ist nicht genügend Pufferspeicher vorhanden."};
    case E::SocketTimeout:
        return {10060, "Ein Verbindungsversuch ist fehlgeschlagen, da die Gegenstelle nach einer "
                       "bestimmten Zeitspanne nicht richtig reagiert hat."};
    case E::DatagramTooLarge:
        return {10040, "Die Nachricht ist zu lang."};
    case E::Network:
        return {10051, "Das Netzwerk ist nicht erreichbar."};
    case E::AddressInUse:
        return {10048, "Die Adresse wird bereits verwendet."};
    case E::AddressNotAvailable:
        return {10049, "Die angeforderte Adresse ist in diesem Kontext ungültig."};
    case E::UnsupportedOperation:
        return {10045, "Der Vorgang wird vom Socket nicht unterstützt."};
    case E::UnfinishedOperation:
        return {10036, "Ein blockierender Vorgang wird zurzeit ausgeführt."};
    case E::Temporary:
        return {10035, "Ein nicht blockierender Socketvorgang konnte nicht sofort ausgeführt "
                       "werden."};
    case E::Operation:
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
        FSocket->Flush();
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
        FailEstablished(TErrorEvent::Receive, TSocketError::Network, "recv");
        return false;
    }
    const qint64 available = FSocket->BytesAvailable();
    if (available <= 0) {
        text.clear();
        return true;
    }
    // The read overwrites the bytes the buffer holds from the last one; only
    // what it needs beyond them is cleared first, as resize() does.
    if (text.size() < std::size_t(available))
        text.resize(static_cast<std::size_t>(available));
    const qint64 got = FSocket->Read(text.data(), available);
    if (got < 0) {
        text.clear();
        FailEstablished(TErrorEvent::Receive, FSocket->Error(), "recv");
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
            FHangUpWatch = new THangUpWatch(FSocket->SocketDescriptor(), this);
            connect(FHangUpWatch, &THangUpWatch::HungUp, this, &TClientSocket::HandleDisconnected);
        }
        return;
    }
    StopHangUpWatch();
    if (FReadPosted || !FSocket || FSocket->BytesAvailable() <= 0)
        return;
    // The socket does not tell again of data it already holds.
    FReadPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FReadPosted = false;
            if (FSocket && FSocket->BytesAvailable() > 0)
                HandleReadyRead();
        },
        Qt::QueuedConnection);
}

void TClientSocket::SetReadPiece(qint64 bytes) {
    FReadPiece = bytes;
    if (FSocket)
        FSocket->SetReadBufferSize(bytes);
}

void TClientSocket::SendText(std::string_view text) {
    if (!FConnected || !FSocket || text.empty())
        return;
    if (FSocket->Write(text.data(), qint64(text.size())) < 0)
        FailEstablished(TErrorEvent::Send, FSocket->Error(), "send");
}

std::optional<std::size_t> TClientSocket::UnacknowledgedBytes() const {
    if (!FSocket || !FConnected)
        return std::size_t(0);
    const auto unsent = std::size_t(std::max<qint64>(FSocket->BytesToWrite(), 0));
    const std::optional<std::size_t> system =
        NativeSocket::UnacknowledgedBytes(std::intptr_t(FSocket->SocketDescriptor()));
    // What Qt still holds is unacknowledged, whether the system tells or not.
    if (!system)
        return unsent > 0 ? std::optional(unsent) : std::nullopt;
    return *system + unsent;
}

void TClientSocket::StartAttempt() {
    RetireSocket();
    // A fresh socket per attempt: nothing of an abandoned attempt can
    // notify us later.
    QString failure;
    FSocket = NewSocketEngine(this, failure);
    if (!FSocket) {
        // No way to connect at all: the attempt ends as a failed look-up
        // does, and the user is told why.
        Raise(FOnSocketLookup);
        RunGuarded([this] { Raise(FOnSocketDisconnect); });
        ApplicationError::Show(failure);
        return;
    }
    // A flood arrives as receive events of at most this size, so the event
    // loop runs between them and the window keeps answering; what is not
    // read yet waits in the system's buffer, not in ours.
    FSocket->SetReadBufferSize(FReadPiece);
    FSocket->OnConnecting = [this] { RunGuarded([this] { Raise(FOnSocketConnecting); }); };
    FSocket->OnConnected = [this] { HandleConnected(); };
    FSocket->OnDisconnected = [this] { HandleDisconnected(); };
    FSocket->OnReadyRead = [this] { HandleReadyRead(); };
    FSocket->OnError = [this] { HandleSocketError(); };
    // The look-up notification belongs to the start of the attempt itself,
    // so whoever starts it sees it before SetActive returns.
    Raise(FOnSocketLookup);
    if (FSocket)
        FSocket->ConnectToHost(TextCodec::FromBytes(FHost), quint16(FPort));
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
    TSocketEngine* socket = FSocket;
    FSocket = nullptr;
    // It may be running the notification that brought us here: it is
    // dropped from the event loop, after its last word.
    socket->OnConnecting = nullptr;
    socket->OnConnected = nullptr;
    socket->OnDisconnected = nullptr;
    socket->OnReadyRead = nullptr;
    socket->OnError = nullptr;
    socket->Abort();
    socket->deleteLater();
}

void TClientSocket::HandleConnected() {
    FConnected = true;
    // A line goes out when written: Nagle's algorithm would hold a piece
    // for an acknowledgement, unseen by the pacing of what is sent.
    FSocket->SetLowDelay(true);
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
    const TSocketError error = FSocket->Error();
    // The server closing the connection is an ordinary disconnect.
    if (error == TSocketError::RemoteHostClosed)
        return;
    if (FConnected) {
        FailEstablished(FSocket->BytesToWrite() > 0 ? TErrorEvent::Send : TErrorEvent::Receive,
                        error, FSocket->BytesToWrite() > 0 ? "send" : "recv");
        return;
    }
    if (error == TSocketError::HostNotFound) {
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

void TClientSocket::FailEstablished(TErrorEvent kind, TSocketError error, const char* api) {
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
