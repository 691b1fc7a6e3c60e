#include "TPelboBnetClient.h"

#include "BnetProtocol.h"
#include "EventGuard.h"
#include "FreeHeap.h"

#include <QDateTime>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <new>
#include <optional>

namespace {

using TCode = Bnet::TMessageCode;

// The table by code, for one look-up per line: the codes 1001 to 1023 by
// offset, the few others (2010) one by one.
constexpr int kFirstDense = 1001;
constexpr int kLastDense = 1023;
using TEventMember = TPelboBnetClient::TDataEvent TPelboBnetClient::*;

struct TDispatchIndex {
    TEventMember Dense[kLastDense - kFirstDense + 1] = {};
    TPelboBnetMessage Sparse[std::size(kPelboBnetMessages)] = {};
    std::size_t SparseCount = 0;
};

constexpr TDispatchIndex MakeDispatchIndex() {
    TDispatchIndex index;
    for (const TPelboBnetMessage& entry : kPelboBnetMessages) {
        if (entry.Code >= kFirstDense && entry.Code <= kLastDense)
            index.Dense[entry.Code - kFirstDense] = entry.Event;
        else
            index.Sparse[index.SparseCount++] = entry;
    }
    return index;
}
constexpr TDispatchIndex kDispatchIndex = MakeDispatchIndex();

// Two rows with one code would leave one of them unreachable.
constexpr bool CodesAscend() {
    for (std::size_t i = 1; i < std::size(kPelboBnetMessages); ++i)
        if (kPelboBnetMessages[i - 1].Code >= kPelboBnetMessages[i].Code)
            return false;
    return true;
}
static_assert(CodesAscend(), "message rows must be in strictly ascending order of code");

TEventMember EventFor(int code) {
    if (code >= kFirstDense && code <= kLastDense)
        return kDispatchIndex.Dense[code - kFirstDense];
    for (std::size_t i = 0; i < kDispatchIndex.SparseCount; ++i)
        if (kDispatchIndex.Sparse[i].Code == code)
            return kDispatchIndex.Sparse[i].Event;
    return nullptr;
}

// The read pieces: from a few lines to what a paused queue takes at once.
constexpr qint64 kMinReadPiece = 4 * 1024;
constexpr qint64 kMaxReadPiece = 1536 * 1024;

// A queue that held more than this gives its memory back once it is empty.
constexpr std::size_t kReleaseAfterBytes = 4 * 1024 * 1024;

} // namespace

TPelboBnetClient::TPelboBnetClient(QObject* owner)
    : TClientSocket(owner), TimeoutTimer(new QTimer(this)) {
    FOnSocketLookup = [this] { DoLookup(); };
    FOnSocketConnect = [this] { DoConnect(); };
    FOnSocketDisconnect = [this] { DoDisconnect(); };
    FOnSocketRead = [this] { DoRead(); };
    FOnSocketError = [this](TErrorEvent kind, int& code) { DoError(kind, code); };
    connect(TimeoutTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { DoTimeout(); }); });
    TimeoutTimer->setInterval(TimeoutSeconds * 1000);
    // A coarse timer may fire up to 5 % early; the time-out is a promise.
    TimeoutTimer->setTimerType(Qt::PreciseTimer);
    SendTimer = new QTimer(this);
    SendTimer->setSingleShot(true);
    // Early is too early for the server's allowance.
    SendTimer->setTimerType(Qt::PreciseTimer);
    connect(SendTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { SendDue(); }); });
    AckMargin.Clock = [this] { return SendQueue.Clock(); };
}

TPelboBnetClient::~TPelboBnetClient() = default;

void TPelboBnetClient::ClearEvents() {
    for (TNotifyEvent* event : {&OnLogin, &OnLogout, &OnData, &OnError, &OnTimeout})
        *event = nullptr;
    OnLineSent = nullptr;
    OnSendQueueChange = nullptr;
    OnLineRefused = nullptr;
    for (const TPelboBnetMessage& message : kPelboBnetMessages)
        this->*message.Event = nullptr;
}

QTime TPelboBnetClient::LocalTimeOfDay() {
    // QTime::currentTime() re-reads the time zone at every call, a file
    // system look-up that costs more than cutting a whole receive event
    // into lines. The offset from UTC changes rarely: take it anew once a
    // second, and whenever the system clock is set back.
    constexpr qint64 kMSecsPerDay = 86400000;
    constexpr qint64 kRefreshMSecs = 1000;
    thread_local qint64 offset = 0;
    thread_local qint64 refreshAt = std::numeric_limits<qint64>::min();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now >= refreshAt || now < refreshAt - kRefreshMSecs) {
        offset = qint64(QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc()) * 1000;
        refreshAt = now + kRefreshMSecs;
    }
    qint64 msecs = (now + offset) % kMSecsPerDay;
    if (msecs < 0)
        msecs += kMSecsPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(msecs));
}

bool TPelboBnetClient::SetServer(const std::string& host, int port) {
    return SetHost(host) && SetPort(port);
}

void TPelboBnetClient::SetLogin(const std::string& account, const std::string& password) {
    Account = account;
    Password = password;
    UniqueName = account;
}

void TPelboBnetClient::Connect() {
    std::exception_ptr failure;
    if (Active())
        CollectFailure(failure, [this] { Disconnect(); });
    SetActive(true);
    RethrowFailure(failure);
}

void TPelboBnetClient::Disconnect() {
    const QScopedValueRollback requested(FCloseRequested, true);
    SetActive(false);
}

void TPelboBnetClient::JoinChannel(const std::string& channel) {
    // Before the login the server reads every line as part of it (a user
    // name, a password): the join goes out at the login, from Channel.
    if (FLoginDone)
        SendPaced(Bnet::JoinCommand(channel), false);
    Channel = channel;
}

void TPelboBnetClient::SendLine(const std::string& line) {
    SendPaced(line, true, ++FLastGroup);
}

void TPelboBnetClient::SendPieces(const std::vector<std::string>& pieces) {
    const std::uint64_t group = ++FLastGroup;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        SendPaced(pieces[i], true, group, i);
}

void TPelboBnetClient::SendPaced(std::string text, bool typed, std::uint64_t group,
                                 std::size_t piece) {
    // Without a connection, and before the login, where the server would
    // read it as part of the login, nothing goes out and nothing waits.
    if (!Active() || !FLoginDone) {
        if (typed)
            Raise(OnLineSent, this, std::string_view(text));
        return;
    }
    SendQueue.Push(std::move(text), typed, group, piece);
    SendDue();
}

bool TPelboBnetClient::LookForAcknowledgement() {
    const std::optional<TSendQueue::TClock::time_point> since = SendQueue.InFlightSince();
    if (!since)
        return true;
    const std::optional<std::size_t> unacknowledged =
        Unacknowledged ? Unacknowledged() : std::nullopt;
    if (unacknowledged ? *unacknowledged > 0 : !MarginPassed(*since))
        return false;
    SendQueue.Acknowledged();
    FExchangeInFlight = false;
    return true;
}

bool TPelboBnetClient::MarginPassed(TSendQueue::TClock::time_point since) {
    const TSendQueue::TClock::time_point now = SendQueue.Clock();
    if (now < since + AckMargin.Margin())
        return false;
    // A join whose channel has not come within the margin was held on the
    // way: the margin widens once for it, for this line too.
    if (FExchange == TExchange::Join && FExchangeInFlight && !FExchangeOverdue) {
        FExchangeOverdue = true;
        AckMargin.Stall();
        return now >= since + AckMargin.Margin();
    }
    return true;
}

void TPelboBnetClient::SendDue() {
    std::exception_ptr failure;
    while (Active() && LookForAcknowledgement()) {
        const std::optional<TSendQueue::TLine> line = SendQueue.TakeDue();
        if (!line)
            break;
        SendText(Bnet::OutgoingLine(line->Text));
        if (line->Text.starts_with("/join "))
            StartExchange(TExchange::Join);
        // A send that failed has closed the connection: the line is lost with it.
        if (line->Typed && Active())
            CollectFailure(failure, [&] { Raise(OnLineSent, this, std::string_view(line->Text)); });
    }
    // A connection closed meanwhile has dropped the rest and said so.
    if (Active()) {
        using namespace std::chrono;
        const std::optional<TSendQueue::TClock::time_point> since = SendQueue.InFlightSince();
        std::optional<TSendQueue::TClock::time_point> due;
        if (since) {
            // The acknowledgement is looked for until it comes; where the
            // system cannot tell, it is taken as come after a while.
            const bool told = Unacknowledged && Unacknowledged().has_value();
            due = told ? SendQueue.Clock() + kAckPoll : *since + AckMargin.Margin();
        } else {
            due = SendQueue.NextDue();
        }
        if (due) {
            const auto wait = ceil<milliseconds>(*due - SendQueue.Clock()).count();
            SendTimer->start(
                int(std::clamp<std::int64_t>(wait, 0, std::numeric_limits<int>::max())));
        } else {
            SendTimer->stop();
        }
        if (SendQueue.WaitingLines() != FReportedWaiting) {
            FReportedWaiting = SendQueue.WaitingLines();
            CollectFailure(failure,
                           [this] { Raise(OnSendQueueChange, this, TSendQueue::TDropped()); });
        }
    }
    RethrowFailure(failure);
}

void TPelboBnetClient::NoteError(std::string_view line) {
    // Most errors answer nothing of ours; a flood of them costs no more.
    if (!SendQueue.AwaitsAnswer())
        return;
    // The acknowledgement may not have been seen yet when the answer comes.
    LookForAcknowledgement();
    const Bnet::TErrorKind kind = Bnet::ErrorKind(line);
    TSendQueue::TAnswer answer = SendQueue.Error(kind);
    if (answer.Verdict != TSendQueue::TVerdict::None) {
        // The flood rule counted two lines in one window that we sent
        // further apart: the link held the first.
        if (kind != Bnet::TErrorKind::TooLong)
            AckMargin.Stall();
        FRefusals.push_back(std::move(answer));
    }
}

void TPelboBnetClient::StartExchange(TExchange exchange) {
    FExchange = exchange;
    FExchangeOverdue = false;
    // The join waits in the queue for its acknowledgement; the login does
    // not.
    FExchangeInFlight = exchange == TExchange::Join;
    FExchangeSince = SendQueue.Clock();
}

void TPelboBnetClient::EndExchange(TExchange answered) {
    if (FExchange == TExchange::None)
        return;
    // Another answer (an error: the join refused, or a line before it
    // answered) leaves the time unknown. An overdue answer has widened the
    // margin already, and its time holds the stall.
    if (FExchange == answered && !FExchangeOverdue)
        AckMargin.RoundTrip(SendQueue.Clock() - FExchangeSince);
    FExchange = TExchange::None;
}

void TPelboBnetClient::RaiseRefusals() {
    if (FRefusals.empty())
        return;
    std::vector<TSendQueue::TAnswer> refusals;
    refusals.swap(FRefusals);
    std::exception_ptr failure;
    for (const TSendQueue::TAnswer& answer : refusals)
        if (answer.Line.Typed)
            CollectFailure(failure, [&] {
                Raise(OnLineRefused, this, std::string_view(answer.Line.Text),
                      answer.Verdict == TSendQueue::TVerdict::Refused);
            });
    // What waits again goes out when the server's window allows it.
    CollectFailure(failure, [this] { SendDue(); });
    RethrowFailure(failure);
}

std::vector<TPelboBnetClient::TLoginWord> TPelboBnetClient::TakeLoginWords() {
    std::vector<TLoginWord> words;
    if (!FLoginWordsDue)
        return words;
    FLoginWordsDue = false;
    words.assign(std::make_move_iterator(FLoginWords.begin()),
                 std::make_move_iterator(FLoginWords.end()));
    FLoginWords.clear();
    return words;
}

void TPelboBnetClient::ProcessLine() {
    if (LineQueue.empty()) {
        HasData = false;
        return;
    }
    try {
        // Off the queue before the handler runs: a handler that fails must
        // not leave its line behind to fail again. Its bytes stay where they
        // are until the handler is done, later lines queued or dispatched
        // meanwhile included.
        TLineQueue::TTaken line = LineQueue.TakeFront();
        HasData = !LineQueue.empty();
        const auto event = EventFor(Bnet::MessageCode(line.Text));
        // Unknown code or no handler: the TData goes with the line.
        if (event != nullptr && this->*event)
            (this->*event)(this, Bnet::MessageData(line.Text), std::move(line.Data));
    } catch (const std::bad_alloc&) {
        FailAllocation();
        return;
    }
    if (!HasData)
        QueueDrained();
}

void TPelboBnetClient::QueueDrained() {
    if (ReadingHeld())
        HoldReading(false);
    if (FHeldPeak > kReleaseAfterBytes)
        ReleaseMemory();
    FHeldPeak = 0;
}

void TPelboBnetClient::ReleaseMemory() {
    // The queue keeps a large ring and spare blocks, the allocator what was
    // freed: both go back to the system, the latter once the current event
    // is done.
    LineQueue.ShrinkToFit();
    if (FTrimPosted)
        return;
    FTrimPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FTrimPosted = false;
            ReleaseFreeHeap();
        },
        Qt::QueuedConnection);
}

void TPelboBnetClient::FailAllocation() {
    // First make room: whatever the queue and its buffers hold goes.
    LineQueue.FreeAll();
    std::string().swap(FReadBuffer);
    FFramer.FreeAll();
    HasData = false;
    FHeldPeak = kReleaseAfterBytes + 1;
    std::exception_ptr failure;
    CollectFailure(failure, [this] { Disconnect(); });
    CollectFailure(failure, [this] { Raise(OnError, this); });
    ReleaseMemory();
    if (failure)
        ShowFailure(failure);
    ShowFailure(std::make_exception_ptr(std::bad_alloc()));
}

void TPelboBnetClient::DoLookup() {
    // What an earlier attempt's server said is of no use for this one.
    FLoginWords.clear();
    FLoginWordsDue = false;
    // A second attempt does not restart the time-out: it is measured from
    // the attempt that started it.
    if (TimeoutTimer->isActive())
        return;
    TimeoutTimer->setInterval(FTimeoutMSecs > 0 ? FTimeoutMSecs : TimeoutSeconds * 1000);
    TimeoutTimer->start();
}

void TPelboBnetClient::DoConnect() {
    // The account, until this connection's server names the session.
    UniqueName = Account;
    SendText(Bnet::LoginPreamble(Account, Password));
    StartExchange(TExchange::Login);
}

void TPelboBnetClient::DoRead() {
    // A failed read ends the receive event: it is not counted, and the
    // connection it belonged to is closed.
    if (!ReceiveText(FReadBuffer))
        return;
    using TClock = std::chrono::steady_clock;
    const TClock::time_point start = TClock::now();
    // What the loop did since the last receive event; a wait for data
    // counts at most as the whole budget.
    const std::int64_t between = std::min<std::int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(start - FLastReadEnd).count(),
        LoopBudgetNanos);
    FBetweenReadsNanos = (3 * FBetweenReadsNanos + std::max<std::int64_t>(between, 0)) / 4;
    HandleReceived(FReadBuffer);
    FLastReadEnd = TClock::now();
    AdaptReadPiece(
        FReadBuffer.size(),
        std::chrono::duration_cast<std::chrono::nanoseconds>(FLastReadEnd - start).count());
    // A flood once read leaves no large buffer behind.
    if (FReadBuffer.capacity() > std::size_t(ReadPiece()) * 2)
        std::string().swap(FReadBuffer);
}

void TPelboBnetClient::AdaptReadPiece(std::size_t bytes, std::int64_t nanos) {
    // Only a piece read to its limit tells what a full one costs.
    if (bytes < std::size_t(ReadPiece()) / 2 || bytes == 0 || nanos <= 0)
        return;
    // The receive event gets what the rest of the loop leaves of the
    // budget: larger pieces mean fewer paints for the same lines.
    const double target = std::clamp(double(LoopBudgetNanos - FBetweenReadsNanos),
                                     double(LoopBudgetNanos) / 6, double(LoopBudgetNanos) * 2 / 3);
    const double perByte = double(nanos) / double(bytes);
    // Down at once when a piece cost too much; up halfway, so that one
    // cheap event does not swing the size.
    const double wanted = target / perByte;
    const double next = std::min(wanted, (double(ReadPiece()) + wanted) / 2);
    SetReadPiece(std::clamp(qint64(next), kMinReadPiece, kMaxReadPiece));
}

void TPelboBnetClient::HandleReceived(std::string_view text) {
    try {
        // All lines of one receive event arrive at the same instant.
        std::optional<double> stamp;
        FFramer.Feed(text, [&](std::string_view line) {
            if (!stamp)
                stamp = TData::FromMSecsOfDay(Clock().msecsSinceStartOfDay());
            QueueLine(line, *stamp);
        });
        ++ReadCount;
    } catch (const std::bad_alloc&) {
        FailAllocation();
        return;
    }
    FHeldPeak = std::max(FHeldPeak, LineQueue.HeldBytes());
    std::exception_ptr failure;
    if (!FLoginDone && (FSawSignUp || (ReadCount >= 2 && FSawTableCode))) {
        FLoginDone = true;
        // Only the login line is known to answer the password; a login
        // told by other lines says nothing of the time.
        EndExchange(FSawSignUp ? TExchange::Login : TExchange::None);
        FLoginWords.clear();
        TimeoutTimer->stop();
        CollectFailure(failure, [this] { Raise(OnLogin, this); });
        CollectFailure(failure, [this] { JoinChannel(Channel); });
    }
    CollectFailure(failure, [this] { RaiseRefusals(); });
    CollectFailure(failure, [this] { Raise(OnData, this); });
    // What the owner left in the queue is held back; past the bound, the
    // rest stays with TCP until the queue has been dispatched.
    if (LineQueue.HeldBytes() > MaxHeldBytes && Active())
        HoldReading(true);
    RethrowFailure(failure);
}

void TPelboBnetClient::DoDisconnect() {
    if (!FLoginDone) {
        // The server's last words may lack their line end ("Username: ").
        if (!FFramer.Tail().empty())
            KeepLoginWord(FFramer.Tail(), TData::FromMSecsOfDay(Clock().msecsSinceStartOfDay()));
        // The server closing before the login is its failure, and so is the
        // time-out: the owner shows what the server said. Any other close
        // keeps the words for the time-out.
        if (!FCloseRequested || FTimingOut)
            FLoginWordsDue = true;
    }
    ReadCount = 0;
    FLoginDone = false;
    FSawSignUp = false;
    FSawTableCode = false;
    // Whole lines the owner holds back (a paused chat) stay queued: the
    // server delivered them, and the owner dispatches them when it is ready.
    // Their memory goes back once they are dispatched.
    HasData = !LineQueue.empty();
    FFramer.Reset();
    if (!HasData) {
        if (FHeldPeak > kReleaseAfterBytes)
            ReleaseMemory();
        FHeldPeak = 0;
    }
    // What still waits goes with the connection: the next one starts anew.
    const TSendQueue::TDropped dropped = SendQueue.Reset();
    AckMargin.Reset();
    FExchange = TExchange::None;
    FRefusals.clear();
    SendTimer->stop();
    const bool reported = FReportedWaiting > 0;
    FReportedWaiting = 0;
    std::exception_ptr failure;
    CollectFailure(failure, [this] { Raise(OnLogout, this); });
    if (dropped.Lines > 0 || reported)
        CollectFailure(failure, [&] { Raise(OnSendQueueChange, this, dropped); });
    RethrowFailure(failure);
}

void TPelboBnetClient::DoError(TErrorEvent, int&) {
    // Not marked handled: the socket goes on to tell the user itself. The
    // owner closes the connection here.
    const QScopedValueRollback requested(FCloseRequested, true);
    Raise(OnError, this);
}

void TPelboBnetClient::DoTimeout() {
    TimeoutTimer->stop();
    std::exception_ptr failure;
    {
        // The login failed: what the server said is due before the close,
        // so that the owner can show it ahead of its word of the end.
        const QScopedValueRollback timingOut(FTimingOut, true);
        CollectFailure(failure, [this] { Disconnect(); });
    }
    FLoginWordsDue = true;
    CollectFailure(failure, [this] { Raise(OnTimeout, TimeoutTimer); });
    RethrowFailure(failure);
}

void TPelboBnetClient::QueueLine(std::string_view line, double arrivalTime) {
    if (!NoteQueuedLine(line, arrivalTime))
        return;
    auto data = std::make_unique<TData>();
    data->ArrivalTime = arrivalTime;
    LineQueue.emplace_back(line, std::move(data));
    HasData = true;
}

bool TPelboBnetClient::NoteQueuedLine(std::string_view line, double arrivalTime) {
    if (FLoginDone) {
        // Cheap enough for every line of a flood.
        if (line.starts_with("1019 ") && Bnet::HeadCode(line) == static_cast<int>(TCode::Error)) {
            EndExchange(TExchange::None);
            NoteError(line);
        } else if (FExchange == TExchange::Join && line.starts_with("1007 ")) {
            EndExchange(TExchange::Join);
        }
        return true;
    }
    // From the login line on, and in the receive event that completes the
    // login, every line is a message.
    if (FSawSignUp || (FSawTableCode && ReadCount >= 1))
        return true;
    const int code = Bnet::HeadCode(line);
    if (code == static_cast<int>(TCode::SignUp)) {
        // The first login line names the session. A bare "2010" is no
        // login: it is how a server echoes an account of that name.
        std::string name = Bnet::SignUpName(line);
        if (name.empty()) {
            KeepLoginWord(line, arrivalTime);
            return false;
        }
        FSawSignUp = true;
        FSawTableCode = true;
        UniqueName = std::move(name);
        return true;
    }
    if (code == 0 || EventFor(code) == nullptr) {
        KeepLoginWord(line, arrivalTime);
        return false;
    }
    FSawTableCode = true;
    return true;
}

void TPelboBnetClient::KeepLoginWord(std::string_view line, double arrivalTime) {
    // Empty lines between the server's paragraphs say nothing.
    if (line.empty())
        return;
    if (FLoginWords.size() == kMaxLoginWords)
        FLoginWords.pop_front();
    try {
        FLoginWords.push_back({std::string(line.substr(0, kMaxLoginWordBytes)), arrivalTime});
    } catch (const std::bad_alloc&) {
        // Without memory to spare they are not kept; the line itself is.
    }
}
