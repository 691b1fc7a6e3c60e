#pragma once

#include "TSocketEngine.h"

#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class THangUpWatch;

// A thin client socket over a TCP connection (TSocketEngine) in the shape the chat client needs:
// Host, Port, an Active switch, six notifications delivered by the event
// loop, receive of all available bytes, and send that quietly does nothing
// while not connected.
class TClientSocket : public QObject {
    Q_OBJECT
public:
    enum class TErrorEvent { General, Send, Receive, Connect, Disconnect, Accept, Lookup };

    explicit TClientSocket(QObject* owner = nullptr);
    ~TClientSocket() override;

    // The host as the user gave it, Windows-1252 bytes like every other
    // text of the program; it becomes text only for the look-up.
    const std::string& Host() const { return FHost; }
    int Port() const { return FPort; }
    // While Active, a different host (letter case ignored) or port is refused
    // through the standard error box with "Der Wert kann nicht geändert
    // werden, während der Socket aktiv ist"; the setters return false then.
    bool SetHost(std::string_view host);
    bool SetPort(int port);

    // True from the moment the connection is established until it closes.
    bool Active() const { return FConnected; }
    // On: starts a host look-up and a non-blocking connect. Off: closes an
    // established connection at once, raising the disconnect notification
    // before returning, and abandons an attempt still under way.
    void SetActive(bool active);

    // All bytes that can be read at this moment, possibly none, into the
    // caller's buffer, whose memory is kept for the next read. False when
    // the read failed: the failure has been reported and,
    // unless the owner marked it handled, the connection is closed.
    bool ReceiveText(std::string& text);
    // Writes all bytes when connected; otherwise sends nothing, no error.
    void SendText(std::string_view text);

    // The bytes written that the peer has not acknowledged yet, ours still
    // in Qt's buffer included; none where the system cannot tell and Qt
    // holds nothing.
    std::optional<std::size_t> UnacknowledgedBytes() const;

    // While held, no data read notification comes. Qt's socket still takes
    // up to one read piece into its own buffer; what comes after it is left
    // with TCP, and the sender is slowed down. The server closing or
    // resetting the connection ends it all the same (where the system lets
    // us watch for that without reading: Linux). Released, the data read
    // notification follows from the event loop if anything is waiting.
    void HoldReading(bool hold);
    bool ReadingHeld() const { return FHoldReading; }
    // The most bytes one data read notification brings.
    void SetReadPiece(qint64 bytes);
    qint64 ReadPiece() const { return FReadPiece; }

protected:
    // The socket's notifications, taken by the derived client.
    std::function<void()> FOnSocketLookup;
    std::function<void()> FOnSocketConnecting;
    std::function<void()> FOnSocketConnect;
    std::function<void()> FOnSocketDisconnect;
    std::function<void()> FOnSocketRead;
    // kind, code (a Windows Sockets number); set code to 0 to mark the error
    // as handled, otherwise the socket reports it in the standard error box.
    std::function<void(TErrorEvent kind, int& code)> FOnSocketError;

private:
    void StartAttempt();
    void HandleConnected();
    void HandleDisconnected();
    void HandleReadyRead();
    void HandleSocketError();
    void StopHangUpWatch();
    // False, after telling the user, for a change while connected.
    bool AcceptChange(bool unchanged) const;
    // Detaches and drops the current socket without any notification.
    void RetireSocket();
    // An error on an established connection: the owner hears of it first;
    // unless it marks it handled, the connection closes and the user is told.
    void FailEstablished(TErrorEvent kind, TSocketError error, const char* api);
    static void ShowApiError(int code, const char* text, const char* api);

    // Tests make the next receive fail as a broken connection would.
    friend struct TPelboBnetClientTestAccess;
    bool FFailNextReceive = false;

    TSocketEngine* FSocket = nullptr;
    // While reading is held: the peer's close or reset ends the connection
    // all the same.
    THangUpWatch* FHangUpWatch = nullptr;
    bool FHoldReading = false;
    bool FReadPosted = false;
    qint64 FReadPiece = 64 * 1024;
    std::string FHost;
    int FPort = 0;
    bool FConnected = false;
};
