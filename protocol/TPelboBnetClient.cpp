#include "TPelboBnetClient.h"

#include "BnetProtocol.h"
#include "EventGuard.h"
#include "TextCodec.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

using TCode = Bnet::TMessageCode;

struct TDispatch {
    TCode Code;
    TPelboBnetClient::TDataEvent TPelboBnetClient::*Event;
};

// Which message event each code raises. Any other code is dropped.
constexpr TDispatch kDispatch[] = {
    // 1001 <keyword> <name> <flags> <client tag>
    {TCode::UserShow, &TPelboBnetClient::OnDataUserShow},
    // 1002 JOIN <name> <flags> <client tag>
    {TCode::UserJoin, &TPelboBnetClient::OnDataUserJoin},
    // 1003 LEAVE <name> ...
    {TCode::UserLeave, &TPelboBnetClient::OnDataUserLeave},
    // 1004 WHISPER <name> <flags> "<text>"
    {TCode::Whisper, &TPelboBnetClient::OnDataWhisper},
    // 1005 TALK <name> <flags> "<text>"
    {TCode::Talk, &TPelboBnetClient::OnDataTalk},
    // 1006 <keyword> <broadcast ...>
    {TCode::Broadcast, &TPelboBnetClient::OnDataBroadcast},
    // 1007 CHANNEL "<channel>"
    {TCode::ChannelJoin, &TPelboBnetClient::OnDataChannelJoin},
    // 1009 <keyword> ...
    {TCode::UserFlags, &TPelboBnetClient::OnDataUserFlags},
    // 1010 WHISPER <name> <flags> "<text>"
    {TCode::WhisperSent, &TPelboBnetClient::OnDataWhisperSent},
    // 1013 <keyword> ...
    {TCode::ChannelFull, &TPelboBnetClient::OnDataChannelFull},
    // 1014 <keyword> ...
    {TCode::ChannelDoesNotExist, &TPelboBnetClient::OnDataChannelDoesNotExist},
    // 1015 <keyword> ...
    {TCode::ChannelRestricted, &TPelboBnetClient::OnDataChannelRestricted},
    // 1018 INFO "<text>"
    {TCode::Info, &TPelboBnetClient::OnDataInfo},
    // 1019 ERROR "<text>"
    {TCode::Error, &TPelboBnetClient::OnDataError},
    // 1023 EMOTE <name> <flags> "<text>"
    {TCode::Emote, &TPelboBnetClient::OnDataEmote},
    // 2010 (not read)
    {TCode::SignUp, &TPelboBnetClient::OnDataSignUp},
};

// The table by code, for one look-up per line: the codes 1001 to 1023 by
// offset, and 2010 on its own.
constexpr int kFirstDense = 1001;
constexpr int kLastDense = 1023;
using TEventMember = TPelboBnetClient::TDataEvent TPelboBnetClient::*;

struct TDispatchIndex {
    TEventMember Dense[kLastDense - kFirstDense + 1] = {};
    TEventMember SignUp = nullptr;
};

constexpr TDispatchIndex MakeDispatchIndex() {
    TDispatchIndex index;
    for (const TDispatch& entry : kDispatch) {
        const int code = static_cast<int>(entry.Code);
        if (code >= kFirstDense && code <= kLastDense)
            index.Dense[code - kFirstDense] = entry.Event;
        else
            index.SignUp = entry.Event;
    }
    return index;
}
constexpr TDispatchIndex kDispatchIndex = MakeDispatchIndex();
static_assert(static_cast<int>(TCode::SignUp) == 2010);

TEventMember EventFor(int code) {
    if (code >= kFirstDense && code <= kLastDense)
        return kDispatchIndex.Dense[code - kFirstDense];
    return code == static_cast<int>(TCode::SignUp) ? kDispatchIndex.SignUp : nullptr;
}

// Line buffers worth keeping for reuse: not too many, none too large.
constexpr std::size_t kMaxSpareLines = 256;
constexpr std::size_t kMaxSpareCapacity = 1024;

template <class TEvent, class... TArgs> void Raise(const TEvent& event, TArgs&&... args) {
    if (event)
        event(std::forward<TArgs>(args)...);
}

} // namespace

TPelboBnetClient::TPelboBnetClient(QObject* owner)
    : TClientSocket(owner), TimeoutTimer(new QTimer(this)) {
    OnSocketLookup = [this] { DoLookup(); };
    OnSocketConnecting = [] {};
    OnSocketConnect = [this] { DoConnect(); };
    OnSocketDisconnect = [this] { DoDisconnect(); };
    OnSocketRead = [this] { DoRead(); };
    OnSocketError = [this](TErrorEvent kind, int& code) { DoError(kind, code); };
    TimeoutSeconds = 5;
    connect(TimeoutTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { DoTimeout(); }); });
    TimeoutTimer->stop();
    TimeoutTimer->setInterval(TimeoutSeconds * 1000);
    // A coarse timer may fire up to 5 % early; the time-out is a promise.
    TimeoutTimer->setTimerType(Qt::PreciseTimer);
}

TPelboBnetClient::~TPelboBnetClient() = default;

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
    // Bytes like every other text of the program: Windows-1252.
    return SetHost(TextCodec::FromBytes(host)) && SetPort(port);
}

void TPelboBnetClient::SetLogin(const std::string& account, const std::string& password) {
    Account = account;
    Password = password;
}

void TPelboBnetClient::Connect() {
    std::exception_ptr failure;
    if (Active())
        CollectFailure(failure, [this] { SetActive(false); });
    SetActive(true);
    RethrowFailure(failure);
}

void TPelboBnetClient::Disconnect() {
    SetActive(false);
}

void TPelboBnetClient::JoinChannel(const std::string& channel) {
    SendText(Bnet::OutgoingLine(Bnet::JoinCommand(channel)));
    Channel = channel;
}

void TPelboBnetClient::SendLine(const std::string& line) {
    SendText(Bnet::OutgoingLine(line));
}

void TPelboBnetClient::ProcessLine() {
    if (LineQueue.empty()) {
        HasData = false;
        return;
    }
    // Off the queue before the handler runs: a handler that fails must not
    // leave its line behind to fail again.
    TLine entry = std::move(LineQueue.front());
    LineQueue.pop_front();
    HasData = !LineQueue.empty();

    std::string& text = entry.first;
    const auto event = EventFor(Bnet::MessageCode(text));
    // Unknown code or no handler: the TData goes with the entry.
    if (event != nullptr && this->*event) {
        text.erase(0, std::min<std::size_t>(5, text.size()));
        (this->*event)(this, text, std::move(entry.second));
    }
    if (SpareLines.size() < kMaxSpareLines && text.capacity() <= kMaxSpareCapacity)
        SpareLines.push_back(std::move(text));
}

void TPelboBnetClient::DoLookup() {
    // A second attempt does not restart the time-out: it is measured from
    // the attempt that started it.
    if (TimeoutTimer->isActive())
        return;
    TimeoutTimer->setInterval(TimeoutSeconds * 1000);
    TimeoutTimer->start();
}

void TPelboBnetClient::DoConnect() {
    SendText(Bnet::LoginPreamble(Account, Password));
}

void TPelboBnetClient::DoRead() {
    HandleReceived(ReceiveText());
}

void TPelboBnetClient::HandleReceived(std::string_view text) {
    SplitLines(text);
    std::exception_ptr failure;
    if (!LoginDone && (ReadCount == 2 || SawSignUp)) {
        LoginDone = true;
        TimeoutTimer->stop();
        CollectFailure(failure, [this] { Raise(OnLogin, this); });
        CollectFailure(failure, [this] { JoinChannel(Channel); });
    }
    CollectFailure(failure, [this] { Raise(OnData, this); });
    RethrowFailure(failure);
}

void TPelboBnetClient::DoDisconnect() {
    HasData = false;
    ReadCount = 0;
    LoginDone = false;
    SawSignUp = false;
    LineQueue.clear();
    PendingTail.clear();
    Raise(OnLogout, this);
}

void TPelboBnetClient::DoError(TErrorEvent, int&) {
    // Not marked handled: the socket goes on to tell the user itself.
    Raise(OnError, this);
}

void TPelboBnetClient::DoTimeout() {
    TimeoutTimer->stop();
    std::exception_ptr failure;
    CollectFailure(failure, [this] { Disconnect(); });
    CollectFailure(failure, [this] { Raise(OnTimeout, TimeoutTimer); });
    RethrowFailure(failure);
}

void TPelboBnetClient::QueueLine(std::string_view line, double arrivalTime) {
    std::string text;
    if (!SpareLines.empty()) {
        text = std::move(SpareLines.back());
        SpareLines.pop_back();
    }
    text.assign(line);
    NoteQueuedLine(text);
    auto data = std::make_unique<TData>();
    data->ArrivalTime = arrivalTime;
    LineQueue.emplace_back(std::move(text), std::move(data));
    HasData = true;
}

void TPelboBnetClient::NoteQueuedLine(std::string_view line) {
    if (!LoginDone && Bnet::MessageCode(line) == static_cast<int>(TCode::SignUp))
        SawSignUp = true;
}

void TPelboBnetClient::QueuePendingTail(double arrivalTime) {
    NoteQueuedLine(PendingTail);
    auto data = std::make_unique<TData>();
    data->ArrivalTime = arrivalTime;
    LineQueue.emplace_back(std::move(PendingTail), std::move(data));
    PendingTail.clear();
    HasData = true;
}

void TPelboBnetClient::SplitLines(std::string_view text) {
    // All lines of one receive event arrive at the same instant.
    std::optional<double> stamp;
    auto arrival = [&] {
        if (!stamp)
            stamp = TData::FromMSecsOfDay(Clock().msecsSinceStartOfDay());
        return *stamp;
    };
    constexpr std::string_view kCrLf{"\r\n"};

    std::size_t pos = 0;
    if (!PendingTail.empty()) {
        // TCP may cut anywhere, also between CR and LF.
        if (PendingTail.back() == '\r' && !text.empty() && text.front() == '\n') {
            PendingTail.pop_back();
            QueuePendingTail(arrival());
            pos = 1;
        } else if (const std::size_t end = text.find(kCrLf); end != std::string_view::npos) {
            PendingTail.append(text.substr(0, end));
            QueuePendingTail(arrival());
            pos = end + 2;
        } else {
            PendingTail.append(text);
            pos = text.size();
        }
    }
    while (pos < text.size()) {
        const std::size_t end = text.find(kCrLf, pos);
        if (end == std::string_view::npos) {
            PendingTail.assign(text.substr(pos));
            break;
        }
        QueueLine(text.substr(pos, end - pos), arrival());
        pos = end + 2;
    }
    if (PendingTail.size() > kMaxPendingTail) {
        // No line end in sight: keep memory bounded and drop nothing. A
        // final CR stays behind, it may be the first half of a line end.
        const bool keepCr = PendingTail.back() == '\r';
        if (keepCr)
            PendingTail.pop_back();
        QueuePendingTail(arrival());
        if (keepCr)
            PendingTail.push_back('\r');
    }
    ++ReadCount;
}
