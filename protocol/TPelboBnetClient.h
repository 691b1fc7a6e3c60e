#pragma once

#include "TAckMargin.h"
#include "TClientSocket.h"
#include "TData.h"
#include "TLineFramer.h"
#include "TLineQueue.h"
#include "TSendQueue.h"

#include <QTime>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
    // The handler owns the line's TData from the moment it is called; the
    // data is valid while it runs.
    using TDataEvent = std::function<void(TPelboBnetClient* sender, std::string_view data,
                                          std::unique_ptr<TData> lineData)>;
    using TLineEvent = std::function<void(TPelboBnetClient* sender, std::string_view line)>;
    using TSendQueueEvent =
        std::function<void(TPelboBnetClient* sender, TSendQueue::TDropped dropped)>;
    using TLineRefusedEvent =
        std::function<void(TPelboBnetClient* sender, std::string_view line, bool again)>;

    explicit TPelboBnetClient(QObject* owner = nullptr);
    ~TPelboBnetClient() override;

    // Lines not yet dispatched outlive the connection they came on: an
    // owner that held them back dispatches them later, closed or not.
    TLineQueue LineQueue;
    std::string Account;
    // The name the server gives this session, which the window shows as the
    // user's own: the account until the server says otherwise (a second
    // login of one account gets another name). Account stays the login's.
    std::string UniqueName;
    std::string Password;
    std::string Channel;
    bool HasData = false;
    std::int32_t ReadCount = 0;
    std::int32_t TimeoutSeconds = 5;
    QTimer* TimeoutTimer = nullptr;
    // What goes out while connected waits here for the server's allowance;
    // tests set its clock. SendTimer sends the waiting lines when they fit.
    TSendQueue SendQueue;
    QTimer* SendTimer = nullptr;
    // The bytes written that the server has not acknowledged yet (none:
    // the system cannot tell); tests put a link of their own in between.
    std::function<std::optional<std::size_t>()> Unacknowledged = [this] {
        return UnacknowledgedBytes();
    };
    // How often the acknowledgement of a line in flight is looked for.
    static constexpr std::chrono::milliseconds kAckPoll{5};
    // Where the system cannot tell: a line is taken as acknowledged this
    // long after it was written. It learns the round trip from the server's
    // answers to the login and to the joins; it runs on SendQueue's clock.
    TAckMargin AckMargin;
    // While the owner holds lines back (a paused chat), reading stops once
    // the queue holds more than this many bytes, until the queue has been
    // dispatched. The receive event that passes the bound is queued whole,
    // so the queue may exceed it by up to one read piece, and the socket
    // buffers up to one more piece while reading is held (a piece is at
    // most 1.5 MiB); TCP keeps the rest. What the queue holds counts: its
    // blocks of line bytes, its entries and their TData; tests set a
    // smaller bound.
    std::size_t MaxHeldBytes = std::size_t(32) * 1024 * 1024;
    // The longest the event loop should be kept from answering during a
    // flood: one receive event with the owner's dispatch of its lines, plus
    // what the loop does until the next one (painting, mostly). The size of
    // the read pieces follows from it. Well inside a frame of 16 ms, so that
    // a piece that costs more than the last one still fits; larger pieces
    // mean fewer paints for the same lines.
    std::int64_t LoopBudgetNanos = 10'000'000;

    // Connection events, raised only when assigned. A handler that throws
    // does not keep the client from finishing its step: the failure is
    // passed on once the step is done.
    TNotifyEvent OnLogin;
    TNotifyEvent OnLogout;
    TNotifyEvent OnData;
    TNotifyEvent OnError;
    TNotifyEvent OnTimeout;
    // A line handed to SendLine went out, at once or when its turn came (or
    // was done with: without a connection nothing is sent).
    TLineEvent OnLineSent;
    // The number of waiting lines changed. dropped: the typed lines that
    // were still waiting when the connection closed, never sent or only in
    // part.
    TSendQueueEvent OnSendQueueChange;
    // The server refused a typed line (its flood allowance): it goes out
    // again (again), or it is given up.
    TLineRefusedEvent OnLineRefused;

    // Message events, in ascending order of their codes: OnDataUserShow
    // (1001) to OnDataSignUp (2010), one per row of BnetMessages.def.
#define PELBO_BNET_MESSAGE(code, name, event, handler) TDataEvent event;
#include "BnetMessages.def"

    // The local time of day used for arrival stamps; tests set their own.
    std::function<QTime()> Clock = [] { return LocalTimeOfDay(); };
    // QTime::currentTime(), cheaper: it looks the time zone up at most once
    // a second instead of at every call.
    static QTime LocalTimeOfDay();

    // A line without a message code (a banner, a prompt, "Login failed.")
    // that the server sent before the login, with its arrival time.
    struct TLoginWord {
        std::string Text;
        double ArrivalTime = 0;
    };
    // What the server said before a login that failed, once the failure is
    // known (the server closed the connection first, or the time-out ends
    // the attempt: from the close it causes on, so that the owner can show
    // the words before its notices of the end): the last of the lines that
    // carried no code at their start. Handed out once; empty at any other
    // time.
    std::vector<TLoginWord> TakeLoginWords();

    // Returns false when the socket refused a change while active.
    bool SetServer(const std::string& host, int port);
    void SetLogin(const std::string& account, const std::string& password);
    void Connect();
    void Disconnect();
    void JoinChannel(const std::string& channel);
    // Sends the line, paced: while connected it waits its turn in SendQueue.
    void SendLine(const std::string& line);
    // The pieces of one typed line, each sent as by SendLine; they count
    // as one line while they wait.
    void SendPieces(const std::vector<std::string>& pieces);
    // Dispatches the oldest queued line; call only while HasData is true.
    void ProcessLine();
    // Drops the handler of every event, connection and message events
    // alike: an owner that goes away calls it first, so that the closing of
    // the connection raises nothing into it.
    void ClearEvents();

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
    void SendPaced(std::string text, bool typed, std::uint64_t group = 0, std::size_t piece = 0);
    // Sends the waiting lines that fit now, and sets SendTimer for the next.
    void SendDue();
    // Whether the line in flight has reached the server; if so it counts
    // from now.
    bool LookForAcknowledgement();
    // Where the system cannot tell: whether the margin of the line written
    // at since has passed (widened first if it was the join, overdue).
    bool MarginPassed(TSendQueue::TClock::time_point since);
    // The server's error right after a line of ours may be its refusal.
    void NoteError(std::string_view line);
    // A line whose answer is known to come, written at FExchangeSince: the
    // login (answered by its login line) or a join (by the channel's line).
    enum class TExchange { None, Login, Join };
    void StartExchange(TExchange exchange);
    void EndExchange(TExchange answered);
    TExchange FExchange = TExchange::None;
    TSendQueue::TClock::time_point FExchangeSince{};
    // Its answer did not come within the margin, which widened for it.
    bool FExchangeOverdue = false;
    // It is the line in flight.
    bool FExchangeInFlight = false;
    void RaiseRefusals();
    std::vector<TSendQueue::TAnswer> FRefusals;
    std::uint64_t FLastGroup = 0;
    // The number of waiting lines the owner last heard of.
    std::size_t FReportedWaiting = 0;
    // One receive event with its bytes: what DoRead does after receiving.
    void HandleReceived(std::string_view text);
    void QueueLine(std::string_view line, double arrivalTime);
    // The queue is empty: reading goes on, and a queue that grew large gives
    // its memory back to the system.
    void QueueDrained();
    void ReleaseMemory();
    // Memory ran out while taking or dispatching lines: what the queue holds
    // is freed, the connection closed, and the user told.
    void FailAllocation();
    // Sizes the next read pieces by what the last full one cost and by what
    // the loop spent between receive events.
    void AdaptReadPiece(std::size_t bytes, std::int64_t nanos);
    std::chrono::steady_clock::time_point FLastReadEnd;
    std::int64_t FBetweenReadsNanos = 0;
    // Notes what a line received before the login tells of it: the server's
    // login line "2010 NAME <name>" with the session's name, another line
    // with a code of the table at its start, or words of the server, which
    // are kept aside and not queued. Returns whether the line is queued.
    bool NoteQueuedLine(std::string_view line, double arrivalTime);
    void KeepLoginWord(std::string_view line, double arrivalTime);

    // The login completes once per connection, on the server's word: at the
    // first receive event that brings its login line "2010 NAME <name>", or
    // at the second one or a later one once a line with a code of the table
    // has come. Servers deliver their login in any number of reads, the
    // whole of it in one read included; banners and prompts carry no code
    // at their start and complete nothing, so a refused password never
    // counts as a login, whatever digits the banner or the account hold.
    bool FLoginDone = false;
    bool FSawSignUp = false;
    bool FSawTableCode = false;
    // The words kept aside for a login that fails: the last kMaxLoginWords
    // lines, each cut at kMaxLoginWordBytes.
    std::deque<TLoginWord> FLoginWords;
    bool FLoginWordsDue = false;
    static constexpr std::size_t kMaxLoginWords = 8;
    static constexpr std::size_t kMaxLoginWordBytes = 512;
    // While the client or its owner closes the connection: such a close is
    // no failure of the server's.
    bool FCloseRequested = false;
    // While the time-out closes the connection: a failure of the login.
    bool FTimingOut = false;
    // Tests: the time-out in milliseconds, in place of TimeoutSeconds.
    std::int32_t FTimeoutMSecs = 0;

    // The unfinished line of the last receive event waits here for the next.
    TLineFramer FFramer;
    // The bytes of the last receive event, its buffer kept.
    std::string FReadBuffer;
    // The most the queue held since it was last empty.
    std::size_t FHeldPeak = 0;
    bool FTrimPosted = false;
};

// The message events by code, in ascending order of code: what the client
// dispatches to, and what its owner wires and clears.
struct TPelboBnetMessage {
    int Code;
    TPelboBnetClient::TDataEvent TPelboBnetClient::*Event;
};
inline constexpr TPelboBnetMessage kPelboBnetMessages[] = {
#define PELBO_BNET_MESSAGE(code, name, event, handler) {code, &TPelboBnetClient::event},
#include "BnetMessages.def"
};
