#pragma once

#include "TClientSocket.h"
#include "TData.h"

#include <QTime>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QTimer;

// The one connection to the chat server: the login, the queue of received
// lines with their arrival times, the login time-out, the join of the
// chosen channel and the dispatch of queued lines by message code.
class TPelboBnetClient : public TClientSocket {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    // The handler owns the line's TData from the moment it is called.
    using TDataEvent = std::function<void(TPelboBnetClient* sender, const std::string& data,
                                          std::unique_ptr<TData> lineData)>;
    using TLine = std::pair<std::string, std::unique_ptr<TData>>;

    explicit TPelboBnetClient(QObject* owner = nullptr);
    ~TPelboBnetClient() override;

    std::deque<TLine> LineQueue;
    std::string Account;
    std::string Password;
    std::string Channel;
    bool HasData = false;
    std::int32_t ReadCount = 0;
    std::int32_t TimeoutSeconds = 5;
    QTimer* TimeoutTimer = nullptr;

    // Connection events, raised only when assigned. A handler that throws
    // does not keep the client from finishing its step: the failure is
    // passed on once the step is done.
    TNotifyEvent OnLogin;
    TNotifyEvent OnLogout;
    TNotifyEvent OnData;
    TNotifyEvent OnError;
    TNotifyEvent OnTimeout;

    // Message events, in ascending order of their codes.
    TDataEvent OnDataUserShow;            // 1001
    TDataEvent OnDataUserJoin;            // 1002
    TDataEvent OnDataUserLeave;           // 1003
    TDataEvent OnDataWhisper;             // 1004
    TDataEvent OnDataTalk;                // 1005
    TDataEvent OnDataBroadcast;           // 1006
    TDataEvent OnDataChannelJoin;         // 1007
    TDataEvent OnDataUserFlags;           // 1009
    TDataEvent OnDataWhisperSent;         // 1010
    TDataEvent OnDataChannelFull;         // 1013
    TDataEvent OnDataChannelDoesNotExist; // 1014
    TDataEvent OnDataChannelRestricted;   // 1015
    TDataEvent OnDataInfo;                // 1018
    TDataEvent OnDataError;               // 1019
    TDataEvent OnDataEmote;               // 1023
    TDataEvent OnDataSignUp;              // 2010

    // The local time of day used for arrival stamps; tests set their own.
    std::function<QTime()> Clock = [] { return LocalTimeOfDay(); };
    // QTime::currentTime(), cheaper: it looks the time zone up at most once
    // a second instead of at every call.
    static QTime LocalTimeOfDay();

    // Returns false when the socket refused a change while active.
    bool SetServer(const std::string& host, int port);
    void SetLogin(const std::string& account, const std::string& password);
    void Connect();
    void Disconnect();
    void JoinChannel(const std::string& channel);
    void SendLine(const std::string& line);
    // Dispatches the oldest queued line; call only while HasData is true.
    void ProcessLine();

private:
    // Tests and benchmarks feed bytes through the receive path without a
    // socket.
    friend struct TPelboBnetClientTestAccess;

    void DoLookup();
    void DoConnect();
    void DoRead();
    void DoDisconnect();
    void DoError(TErrorEvent kind, int& code);
    void DoTimeout();
    void SplitLines(std::string_view text);
    // One receive event with its bytes: what DoRead does after receiving.
    void HandleReceived(std::string_view text);
    void QueueLine(std::string_view line, double arrivalTime);
    void QueuePendingTail(double arrivalTime);
    // Notes a queued line that tells the login is done (code 2010).
    void NoteQueuedLine(std::string_view line);

    // The login completes once per connection: at the second receive event,
    // or at the first one that brings the server's 2010 line, whichever
    // comes first. Servers deliver their login in any number of reads, the
    // whole of it in one read included.
    bool LoginDone = false;
    bool SawSignUp = false;

    // The unterminated tail of the last receive event, joined with the next.
    // Past kMaxPendingTail bytes without a line end it is queued as a line
    // of its own.
    std::string PendingTail;
    static constexpr std::size_t kMaxPendingTail = 64 * 1024;
    // Buffers of dispatched lines, reused for the next ones.
    std::vector<std::string> SpareLines;
};
