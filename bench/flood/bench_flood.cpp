// The whole road of a received line under load: a loopback server floods N
// well-formed lines (talk, join, leave, whisper, info) in one go, and the
// real window, offscreen, shows them. Measured for each N:
// - the time from the first byte sent to the last line shown, and lines/s;
// - the client process's CPU seconds and peak resident memory (getrusage);
// - the largest gap between two event-loop iterations during the flood,
//   that is, how long the window stops answering;
// - the same flood received while paused, then the resume;
// - a paused flood past the bound of held lines: where reading stops;
// - a paused flood when the connection ends: the memory after the end,
//   after the pause has shown the lines and with the log cleared;
// - the flood with 1, 100, 1,000 and 10,000 members in the channel;
// - the window idle, connected to a silent server: CPU and wake-ups;
// - beside it, the limit: a plain reader that only drains the socket and
//   splits at CR LF.
//
// The server runs in a thread of the benchmark process; each client runs in
// a process of its own (this program, started again with --client), so
// that its CPU time and peak memory are its own and every run starts clean.
// Both sides read the same monotonic clock.
//
// Targets, each reported in the summary at the end with its figure: CPU
// per line at 1,000,000 lines <= 0.6 us and <= 5x the plain reader's;
// 1,000,000 lines within 10.5x the time of 100,000; <= 100 bytes kept per
// line; the largest event-loop gap <= 16 ms; the resume of 1,000,000 held
// lines <= 0.5 s; idle <= 30 ms CPU and <= 80 wake-ups a minute; the cost
// per line with 100 to 10,000 members within 1.2x of that with 1; and from
// before: 100,000 lines within 25x the plain reader's time, peak memory at
// 1,000,000 lines under 600 MB.

#include "ApplicationError.h"
#include "Main.h"
#include "TChatLogView.h"
#include "TPelboBnetClient.h"
#include "TPelboChannelView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTcpSocket>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Every heap allocation of the process is counted: the client reports how
// many a line costs in the steady state of the flood.
#include "../CountedAllocations.h"
#include "../ProcessFigures.h"

namespace {

using namespace ProcessFigures;

// ---------------------------------------------------------------------------
// The flood: a realistic mix, every line of which writes one log line.

constexpr int kMembersAtStart = 100;

// size: the number of members in the channel.
std::string FloodLine(long i, long members) {
    const long cycle = i / 10;
    switch (i % 10) {
    case 6:
        return "1002 JOIN guest" + std::to_string(cycle) + " 0010 [W2BN]\r\n";
    case 7:
        // Guests stay for a while, so the member list keeps a steady size.
        return "1003 LEAVE guest" + std::to_string(cycle - 50) + " 0010\r\n";
    case 8:
        return "1004 WHISPER friend 0010 \"psst, number " + std::to_string(i) + "\"\r\n";
    case 9:
        return "1018 INFO \"Server notice " + std::to_string(i) + ": all is well\"\r\n";
    default:
        return "1005 TALK member" + std::to_string(i % members) + " 0010 \"message " +
               std::to_string(i) + " with the ordinary length of a line of chat\"\r\n";
    }
}

// Talk lines only, from the channel's members: the common line.
std::string TalkLine(long i, long members) {
    return "1005 TALK member" + std::to_string(i % members) + " 0010 \"message " +
           std::to_string(i) + " with the ordinary length of a line of chat\"\r\n";
}

// One talk line whose text of the given size has no blank to break it at,
// then a short line that shows when the long one is through.
std::string LongLine(long i, long size) {
    if (i == 0)
        return "1005 TALK long 0010 \"" + std::string(std::size_t(size), 'z') + "\"\r\n";
    return "1018 INFO \"after the long line\"\r\n";
}

std::string LoginReply(long members) {
    std::string reply = "1007 CHANNEL \"Flood\"\r\n";
    for (long m = 0; m < members; ++m)
        reply += "1001 USER member" + std::to_string(m) + " 0010 [CHAT]\r\n";
    return reply;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

// Reads until the received bytes end with the suffix; false on close.
bool ReadUntil(int fd, std::string& received, const std::string& suffix) {
    char buffer[4096];
    while (received.size() < suffix.size() ||
           received.compare(received.size() - suffix.size(), suffix.size(), suffix) != 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        received.append(buffer, std::size_t(n));
    }
    return true;
}

// The server, on a thread of its own: one connection, a login when asked
// for, then on the client's "/go" the flood in one go, written as fast as
// the socket takes it. Lines are made chunk by chunk, so the server holds
// no copy of the whole flood.
class TFloodServer {
public:
    using TLineMaker = std::string (*)(long index, long size);
    TFloodServer(long lines, long size, TLineMaker makeLine, bool login, long members)
        : FLines(lines), FSize(size), FMakeLine(makeLine), FLogin(login), FMembers(members) {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(FListen, 1);
        socklen_t length = sizeof address;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    ~TFloodServer() {
        FThread.join();
        ::close(FListen);
    }
    TFloodServer(const TFloodServer&) = delete;
    TFloodServer& operator=(const TFloodServer&) = delete;

    int Port() const { return FPort; }
    double FirstByte() const { return FFirstByte; }
    double LastByte() const { return FLastByte; }
    bool Ok() const { return FOk; }

private:
    void Run() {
        const int fd = ::accept(FListen, nullptr, nullptr);
        if (fd < 0)
            return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string received;
        bool ok = true;
        if (FLogin) {
            // The preamble ends with the password and CR LF; the 2010 line
            // completes the login.
            ok = ReadUntil(fd, received, std::string("secret\r\n")) &&
                 SendAll(fd, "2010 NAME bench\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ok = ok && SendAll(fd, LoginReply(FMembers));
        }
        ok = ok && ReadUntil(fd, received, std::string("/go\r\n", 5));
        if (ok) {
            std::string chunk;
            FFirstByte = Now();
            for (long i = 0; i < FLines && ok; ++i) {
                chunk += FMakeLine(i, FSize);
                if (chunk.size() >= 64 * 1024 || i + 1 == FLines) {
                    ok = SendAll(fd, chunk);
                    chunk.clear();
                }
            }
            FLastByte = Now();
        }
        FOk = ok;
        // Hold the connection until the client is done and closes it.
        char buffer[256];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    }

    long FLines;
    long FSize;
    TLineMaker FMakeLine;
    bool FLogin;
    long FMembers;
    int FListen = -1;
    int FPort = 0;
    std::thread FThread;
    double FFirstByte = 0;
    double FLastByte = 0;
    bool FOk = false;
};

// ---------------------------------------------------------------------------
// The client side, in its own process.

// Wake-ups so far: the voluntary context switches of every thread.
double WakeUps() {
    double total = 0;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toDouble();
        }
    }
    return total;
}

// Records the longest the event loop was kept from answering: the longest
// time between two iterations of the loop, or, while it waits, between two
// ticks of a 1 ms timer. The timer alone does not see every iteration: the
// GLib loop runs a timer that just fired at idle priority, and a loop busy
// with a flood is never idle, so its ticks come every second iteration or
// less, while input and paint events are served in each one.
class TGapMeter {
public:
    TGapMeter() {
        FTimer.setInterval(1);
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &FTimer,
                             [this] { Iteration(); });
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &FTimer,
                             [this] { Iteration(); });
        }
    }
    void Start() {
        FLast = Now();
        FMax = 0;
        FTimer.start();
    }
    double Stop() {
        Tick();
        FTimer.stop();
        return FMax;
    }

private:
    void Iteration() {
        if (FTimer.isActive())
            Tick();
    }
    void Tick() {
        const double now = Now();
        FMax = std::max(FMax, now - FLast);
        FLast = now;
    }
    QTimer FTimer;
    double FLast = 0;
    double FMax = 0;
};

// Drains the flood and cuts it at CR LF into lines, and does nothing else.
int RunPlainReader(long lines, int port) {
    QTcpSocket socket;
    QEventLoop loop;
    std::string tail;
    std::vector<std::string> batch;
    long count = 0;
    double end = 0;
    TGapMeter gaps;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        const QByteArray bytes = socket.readAll();
        tail.append(bytes.constData(), std::size_t(bytes.size()));
        std::size_t pos = 0;
        for (std::size_t cut; (cut = tail.find("\r\n", pos)) != std::string::npos; pos = cut + 2)
            batch.emplace_back(tail, pos, cut - pos);
        tail.erase(0, pos);
        count += long(batch.size());
        batch.clear();
        if (count >= lines) {
            end = Now();
            loop.quit();
        }
    });
    QObject::connect(&socket, &QTcpSocket::connected,
                     [&] { socket.write(QByteArray("/go\r\n", 5)); });
    const TUsage before = Usage();
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    gaps.Start();
    loop.exec();
    const double gap = gaps.Stop();
    const TUsage usage = Usage();
    PrintResult({{"end", end},
                 {"lines", double(count)},
                 {"cpu", usage.CpuSeconds},
                 {"cpu_flood", usage.CpuSeconds - before.CpuSeconds},
                 {"peak_mb", usage.PeakMB},
                 {"max_gap", gap}});
    return count == lines ? 0 : 1;
}

// Spins the event loop until the condition holds; false after the time-out.
template <class F> bool WaitFor(F condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The window logged in to a server that then stays silent: CPU and
// wake-ups over a while, as figures per minute.
int RunIdle(TFormMain& form) {
    constexpr int kIdleMs = 20000;
    // As a user leaves it: the window active, the caret in the input line,
    // and the last key pressed long enough ago for the caret to rest.
    form.activateWindow();
    form.MemoInput->setFocus(Qt::OtherFocusReason);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(form.MemoInput, &key);
    WaitFor([] { return false; }, 6000);
    const TUsage before = Usage();
    const double wakeUpsBefore = WakeUps();
    const double start = Now();
    QEventLoop loop;
    QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
    loop.exec();
    const double minutes = (Now() - start) / 60.0;
    const TUsage after = Usage();
    PrintResult({{"idle_cpu_ms_per_min", (after.CpuSeconds - before.CpuSeconds) * 1000 / minutes},
                 {"idle_wakeups_per_min", (WakeUps() - wakeUpsBefore) / minutes},
                 {"connected", form.Client->Active() ? 1.0 : 0.0}});
    return form.Client->Active() ? 0 : 1;
}

// lines: the flood's size, or with longLine the length of the one long line.
// held: paused with the product's bound of held lines, which the flood
// passes; otherwise a paused queue takes the whole flood.
int RunWindow(long lines, int port, bool paused, bool longLine, bool idle, bool held, bool dropped,
              long members) {
    ApplicationError::SetHandler(
        [](const QString& text) { std::fprintf(stderr, "error box: %s\n", qPrintable(text)); });
    TFormMain form;
    form.ShowMessage = [](const QString&, const QString&) {};
    form.show();
    form.EditServer->setText(QStringLiteral("127.0.0.1"));
    form.ServerPort = port;
    form.EditAccount->setText(QStringLiteral("bench"));
    form.EditPasswort->setText(QStringLiteral("secret"));
    form.ButtonConnectClick();

    const TChatLogView* log = form.RichEditChat;
    // Logged in once the channel's members are listed.
    if (!WaitFor([&] { return form.ChannelView->ListView->RowCount() >= members; }, 30000)) {
        std::fprintf(stderr, "no login\n");
        return 1;
    }
    if (idle)
        return RunIdle(form);
    WaitFor([] { return false; }, 100); // let the login's lines settle
    if (paused || held || dropped)
        form.ButtonChatPauseClick();
    // The resume of the whole flood is measured: here the queue may take it.
    if (paused)
        form.Client->MaxHeldBytes = std::numeric_limits<std::size_t>::max();
    const long linesBefore = long(log->LineCount());
    const long target = linesBefore + (longLine ? 2 : lines);
    const double rssBefore = ResidentMB();
    const TUsage before = Usage();
    const long allocationsBefore = gAllocations.load();

    QEventLoop loop;
    double end = 0;
    // The steady state: from the moment the log holds half the flood's
    // lines, when the buffers that reading keeps for reuse have been made.
    const long halfway = linesBefore + lines / 2;
    long allocationsHalfway = -1;
    long linesHalfway = 0;
    // Watch the receive path from behind the window's own handler: after it
    // has dispatched (or, paused, queued) a receive event's lines.
    TPelboBnetClient::TNotifyEvent handleData = form.Client->OnData;
    form.Client->OnData = [&](QObject* sender) {
        handleData(sender);
        if (allocationsHalfway < 0 && !paused && long(log->LineCount()) >= halfway) {
            allocationsHalfway = gAllocations.load();
            linesHalfway = long(log->LineCount());
        }
        const bool done =
            paused     ? long(form.Client->LineQueue.size()) >= lines
            : longLine ? log->LineCount() > 0 &&
                             log->LineText(log->LineCount() - 1).endsWith(u"after the long line")
                       : long(log->LineCount()) >= target;
        if (done && end == 0) {
            end = -1;
            // Shown means painted: the log lays out its text when it paints,
            // and that can cost more than writing it.
            QTimer::singleShot(0, &loop, [&] {
                if (!paused)
                    form.RichEditChat->viewport()->repaint();
                end = Now();
                loop.quit();
            });
        }
    };
    TGapMeter gaps;
    gaps.Start();
    form.Client->SendLine("/go");
    std::map<std::string, double> result;
    if (dropped) {
        // The whole flood waits in the queue when the connection ends; the
        // lines outlive it and show when the pause ends, and the memory
        // that held them must go back to the system then. What stays is
        // the log's own, which clearing the log gives back. The product's
        // bound of held lines holds: past it, the rest stays with TCP.
        std::size_t queued = 0;
        WaitFor(
            [&] {
                const bool still = form.Client->LineQueue.size() == queued;
                queued = form.Client->LineQueue.size();
                return long(queued) >= lines || (still && form.Client->ReadingHeld());
            },
            120000);
        result["rss_before_mb"] = rssBefore;
        result["queued_mb"] = ResidentMB();
        form.Client->Disconnect();
        WaitFor([] { return false; }, 200);
        result["after_close_mb"] = ResidentMB();
        result["held_after_close"] = double(form.Client->LineQueue.size());
        form.ButtonChatPauseClick();
        WaitFor([] { return false; }, 500);
        result["after_resume_mb"] = ResidentMB();
        result["shown"] = double(long(log->LineCount()) - linesBefore);
        form.ButtonChatClearClick();
        WaitFor([] { return false; }, 500);
        result["after_clear_mb"] = ResidentMB();
        PrintResult(result);
        return 0;
    }
    if (held) {
        // Reading stops at the bound; what was held then is the figure.
        WaitFor([&] { return form.Client->ReadingHeld(); }, 60000);
        std::size_t queued = 0;
        WaitFor(
            [&] {
                const bool still = form.Client->LineQueue.size() == queued;
                queued = form.Client->LineQueue.size();
                return still && queued > 0;
            },
            60000);
        result["held_lines"] = double(queued);
        result["held_mb"] = ResidentMB() - rssBefore;
        form.ButtonChatPauseClick();
        // The rest comes once the pause is over: every line is shown.
        WaitFor([&] { return long(log->LineCount()) >= target; }, 120000);
        end = Now();
    } else {
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double gap = gaps.Stop();

    result["allocations_per_line"] =
        double(gAllocations.load() - allocationsBefore) / double(std::max(lines, 1L));
    if (allocationsHalfway >= 0)
        result["steady_allocations_per_line"] =
            double(gAllocations.load() - allocationsHalfway) /
            double(std::max(long(log->LineCount()) - linesHalfway, 1L));
    result["end"] = end;
    result["max_gap"] = gap;
    result["lines_before"] = double(linesBefore);
    result["rss_before_mb"] = rssBefore;
    result["flood_end_mb"] = ResidentMB();
    if (paused) {
        const double resumeStart = Now();
        form.ButtonChatPauseClick();
        form.RichEditChat->viewport()->repaint();
        result["resume"] = Now() - resumeStart;
    }
    const long shown = long(log->LineCount()) - linesBefore;
    if (longLine) {
        qsizetype longest = 0;
        for (qsizetype line = 0; line < log->LineCount(); ++line)
            longest = std::max(longest, log->LineText(line).size());
        result["longest_line"] = longest;
    }
    const TUsage after = Usage();
    result["shown"] = double(shown);
    result["cpu"] = after.CpuSeconds;
    result["cpu_flood"] = after.CpuSeconds - before.CpuSeconds;
    result["peak_mb"] = after.PeakMB;
    result["start_mb"] = before.PeakMB;
    PrintResult(result);
    return shown >= target - linesBefore ? 0 : 1;
}

int ClientMain(int argc, char** argv) {
    if (argc != 6)
        return 2;
    const std::string mode = argv[2];
    const long lines = std::stol(argv[3]);
    const int port = std::stoi(argv[4]);
    const long members = std::stol(argv[5]);
    // Offscreen unless a platform is asked for (xcb under Xvfb shows what
    // a real display adds, the caret's blinking among it).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (mode == "reader")
        return RunPlainReader(lines, port);
    return RunWindow(lines, port, mode == "paused", mode == "long", mode == "idle", mode == "held",
                     mode == "dropped", members);
}

// ---------------------------------------------------------------------------
// The benchmarks, in the benchmark process.

std::string gSelf;
std::map<std::string, std::map<std::string, double>> gResults;
// The times of every run by benchmark and size, for the medians.
std::map<std::string, std::vector<double>> gRunSeconds;

// A short run is more often lucky than a long one: time ratios between
// sizes compare the medians of their runs, not the fastest.
double MedianSeconds(const std::string& key) {
    const auto it = gRunSeconds.find(key);
    return it == gRunSeconds.end() ? 0 : Median(it->second);
}

std::map<std::string, double> RunClient(const std::string& mode, long lines,
                                        benchmark::State& state, long members = kMembersAtStart) {
    const bool longLine = mode == "long";
    const long floodLines = longLine ? 2 : mode == "idle" ? 0 : lines;
    const TFloodServer::TLineMaker maker = longLine         ? LongLine
                                           : mode == "talk" ? TalkLine
                                                            : FloodLine;
    TFloodServer server(floodLines, longLine ? lines : members, maker, mode != "reader", members);
    const std::string command = "'" + gSelf + "' --client " + mode + " " + std::to_string(lines) +
                                " " + std::to_string(server.Port()) + " " + std::to_string(members);
    std::map<std::string, double> values;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        state.SkipWithError("cannot start the client");
        return values;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        ReadResult(buffer, values);
    const int status = ::pclose(pipe);
    // The idle server never floods: it only holds the connection.
    if (status != 0 || (!server.Ok() && mode != "idle") || values.empty()) {
        state.SkipWithError("the client did not see the whole flood");
        return values;
    }
    values["members"] = double(members);
    values["first_byte"] = server.FirstByte();
    values["last_byte_sent"] = server.LastByte();
    return values;
}

void Report(benchmark::State& state, const std::string& name, std::map<std::string, double> values,
            double seconds) {
    const double lines = double(state.range(0));
    state.SetIterationTime(seconds);
    state.counters["lines_per_s"] = lines / seconds;
    state.counters["us_per_line"] = seconds / lines * 1e6;
    state.counters["cpu_s"] = values["cpu"];
    state.counters["peak_MB"] = values["peak_mb"];
    state.counters["max_gap_ms"] = values["max_gap"] * 1000.0;
    if (values.count("flood_end_mb"))
        state.counters["rss_at_flood_end_MB"] = values["flood_end_mb"];
    values["seconds"] = seconds;
    // Of repeated runs the summary keeps the fastest, but the largest gap of
    // them all: a frame lost in any run is lost.
    const std::string key = name + "/" + std::to_string(state.range(0));
    gRunSeconds[key].push_back(seconds);
    const double worstGap = gResults.count(key)
                                ? std::max(gResults[key]["max_gap"], values["max_gap"])
                                : values["max_gap"];
    if (!gResults.count(key) || gResults[key]["seconds"] > seconds)
        gResults[key] = values;
    gResults[key]["max_gap"] = worstGap;
}

// From the first byte sent to the last line taken (reader) or shown (window).
void BM_Flood(benchmark::State& state, const std::string& mode) {
    for (auto _ : state) {
        auto values = RunClient(mode, state.range(0), state);
        if (values.empty())
            return;
        Report(state, mode, values, values["end"] - values["first_byte"]);
    }
}

// Received while paused, then resumed: the time is the resume alone, the
// one click that writes every held-back line; the receive is reported beside.
void BM_WindowPausedThenResumed(benchmark::State& state) {
    for (auto _ : state) {
        auto values = RunClient("paused", state.range(0), state);
        if (values.empty())
            return;
        state.counters["receive_s"] = values["end"] - values["first_byte"];
        Report(state, "paused", values, values["resume"]);
        // While the resume runs, the window does not answer at all.
        state.counters["max_gap_ms"] = std::max(values["max_gap"], values["resume"]) * 1000.0;
    }
}

// One talk line without a blank, of 64 KiB, 256 KiB and 1 MiB: the time
// until the line after it shows, and how long the window stops answering.
void BM_WindowLongUnbrokenLine(benchmark::State& state) {
    for (auto _ : state) {
        auto values = RunClient("long", state.range(0), state);
        if (values.empty())
            return;
        const double seconds = values["end"] - values["first_byte"];
        state.SetIterationTime(seconds);
        state.counters["max_gap_ms"] = values["max_gap"] * 1000.0;
        state.counters["cpu_s"] = values["cpu"];
        state.counters["longest_shown"] = values["longest_line"];
    }
}

// Paused with the product's bound: how much is held when reading stops,
// and that the whole flood is shown once the pause ends.
void BM_WindowPausedPastBound(benchmark::State& state) {
    for (auto _ : state) {
        auto values = RunClient("held", state.range(0), state);
        if (values.empty())
            return;
        Report(state, "held", values, values["end"] - values["first_byte"]);
        state.counters["held_lines"] = values["held_lines"];
        state.counters["held_MB"] = values["held_mb"];
    }
}

// A paused queue of the whole flood when the connection ends: the lines are
// kept and shown when the pause ends, and how much of the memory that held
// them goes back to the system then.
void BM_WindowQueueDropped(benchmark::State& state) {
    for (auto _ : state) {
        auto values = RunClient("dropped", state.range(0), state);
        if (values.empty())
            return;
        state.SetIterationTime(1);
        for (const char* key :
             {"rss_before_mb", "queued_mb", "after_close_mb", "after_resume_mb", "after_clear_mb"})
            state.counters[key] = values[key];
        gResults["dropped"] = values;
    }
}

// The same flood with more and more members in the channel. One run of
// 300,000 lines swings with the machine's load by more than the bound
// allows, and a busy spell lasts longer than a run: the member counts take
// turns, round after round, and the summary keeps the cheapest run of each.
void BM_WindowMembers(benchmark::State& state) {
    constexpr long kLines = 300000;
    constexpr int kRounds = 5;
    constexpr long kCounts[] = {1, 100, 1000, 10000};
    for (auto _ : state) {
        double seconds = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (const long members : kCounts) {
                auto values = RunClient("window", kLines, state, members);
                if (values.empty())
                    return;
                values["seconds"] = values["end"] - values["first_byte"];
                seconds += values["seconds"];
                const std::string key = "members/" + std::to_string(members);
                if (!gResults.count(key) || gResults[key]["cpu_flood"] > values["cpu_flood"])
                    gResults[key] = values;
            }
        }
        state.SetIterationTime(seconds);
        for (const long members : kCounts)
            state.counters["cpu_us_per_line_" + std::to_string(members)] =
                gResults["members/" + std::to_string(members)]["cpu_flood"] / double(kLines) * 1e6;
    }
}

// Connected to a server that says nothing more after the login.
void BM_WindowIdle(benchmark::State& state) {
    for (auto _ : state) {
        auto values = RunClient("idle", 0, state);
        if (values.empty())
            return;
        state.SetIterationTime(1);
        state.counters["cpu_ms_per_min"] = values["idle_cpu_ms_per_min"];
        state.counters["wakeups_per_min"] = values["idle_wakeups_per_min"];
        gResults["idle"] = values;
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000);
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The reader's time depends much on how the scheduler places the two
// threads; its fastest of three runs is the limit.
BENCHMARK_CAPTURE(BM_Flood, PlainReader, std::string("reader"))->Apply(Sizes)->Repetitions(3);
// The window, like the plain reader, is measured three times: one run swings
// with the load of the machine by more than the bounds allow.
BENCHMARK_CAPTURE(BM_Flood, Window, std::string("window"))->Apply(Sizes)->Repetitions(3);
BENCHMARK_CAPTURE(BM_Flood, WindowTalkOnly, std::string("talk"))
    ->Arg(300000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowPausedThenResumed)->Apply(Sizes);
BENCHMARK(BM_WindowPausedPastBound)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowQueueDropped)
    ->Arg(450000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowMembers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowLongUnbrokenLine)
    ->Arg(64 * 1024)
    ->Arg(256 * 1024)
    ->Arg(1024 * 1024)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PrintSummary() {
    auto value = [](const std::string& key, const std::string& field) {
        const auto it = gResults.find(key);
        if (it == gResults.end())
            return 0.0;
        const auto found = it->second.find(field);
        return found == it->second.end() ? 0.0 : found->second;
    };
    constexpr double kMillion = 1000000;
    const double reader = MedianSeconds("reader/100000");
    const double window = MedianSeconds("window/100000");
    const double windowMillion = MedianSeconds("window/1000000");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : int(std::thread::hardware_concurrency());
    std::printf("\nTargets (%d cores):\n", cores);
    if (windowMillion > 0 && value("reader/1000000", "seconds") > 0) {
        const double perLine = value("window/1000000", "cpu_flood") / kMillion * 1e6;
        const double readerPerLine = value("reader/1000000", "cpu_flood") / kMillion * 1e6;
        Target("CPU per line at 1,000,000 lines, us", perLine, "us", 0.6, perLine <= 0.6);
        Target("  the same, as a multiple of the plain reader's", perLine / readerPerLine, "x", 5,
               perLine / readerPerLine <= 5);
    }
    if (window > 0 && windowMillion > 0)
        Target("time of 1,000,000 lines / time of 100,000", windowMillion / window, "x", 10.5,
               windowMillion / window <= 10.5);
    if (windowMillion > 0) {
        const double kept =
            (value("window/1000000", "peak_mb") - value("window/1000000", "rss_before_mb")) * 1024 *
            1024 / kMillion;
        Target("bytes kept per line at 1,000,000 lines", kept, "B", 100, kept <= 100);
        std::printf("  %-76s %10.3f (joins and leaves add member rows)\n",
                    "heap allocations per line of the mix at 1,000,000 lines",
                    value("window/1000000", "allocations_per_line"));
        const double gap = value("window/1000000", "max_gap") * 1000;
        Target("largest event-loop gap during the 1,000,000 flood", gap, "ms", 16, gap <= 16);
    }
    if (gResults.count("talk/300000")) {
        const double steady = value("talk/300000", "steady_allocations_per_line");
        Target("heap allocations per talk line in the steady state (second half of 300,000)",
               steady, "", 0.05, steady <= 0.05);
        std::printf("  %-76s %10.3f (with the buffers made at the start)\n",
                    "heap allocations per talk line, all of 300,000",
                    value("talk/300000", "allocations_per_line"));
    }
    if (value("paused/1000000", "seconds") > 0) {
        const double resume = value("paused/1000000", "resume");
        Target("resume of a pause holding 1,000,000 lines", resume, "s", 0.5, resume <= 0.5);
    }
    if (gResults.count("idle")) {
        const double cpu = value("idle", "idle_cpu_ms_per_min");
        const double wakeUps = value("idle", "idle_wakeups_per_min");
        Target("idle CPU per minute", cpu, "ms", 30, cpu <= 30);
        Target("idle wake-ups per minute", wakeUps, "", 80, wakeUps <= 80);
    }
    const double one = value("members/1", "cpu_flood");
    for (const char* members : {"100", "1000", "10000"}) {
        const double cost = value(std::string("members/") + members, "cpu_flood");
        if (one > 0 && cost > 0) {
            const std::string what =
                std::string("CPU per line with ") + members + " members / with 1";
            Target(what.c_str(), cost / one, "x", 1.2, cost / one <= 1.2);
        }
    }
    if (gResults.count("held/1000000"))
        std::printf("  paused past the bound: reading held at %.0f lines, %.1f MB more; "
                    "all %.0f lines shown after the pause\n",
                    value("held/1000000", "held_lines"), value("held/1000000", "held_mb"),
                    value("held/1000000", "shown"));
    if (gResults.count("dropped"))
        std::printf("  a paused queue of 450,000 lines when the connection ends: %.1f MB before "
                    "the flood, %.1f MB queued, %.1f MB after the end (%.0f lines kept), "
                    "%.1f MB once the pause has shown them (%.0f lines), %.1f MB with the log "
                    "cleared\n",
                    value("dropped", "rss_before_mb"), value("dropped", "queued_mb"),
                    value("dropped", "after_close_mb"), value("dropped", "held_after_close"),
                    value("dropped", "after_resume_mb"), value("dropped", "shown"),
                    value("dropped", "after_clear_mb"));
    std::printf("Kept from before:\n");
    if (reader > 0 && window > 0)
        Target("time of 100,000 lines / the plain reader's", window / reader, "x", 25,
               window / reader <= 25);
    for (const char* key : {"window/1000000", "paused/1000000"}) {
        const double peak = value(key, "peak_mb");
        if (peak > 0) {
            const std::string what = std::string("peak memory, ") + key;
            Target(what.c_str(), peak, "MB", 600, peak < 600);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--client") == 0)
        return ClientMain(argc, argv);
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    gSelf = length > 0 ? std::string(self, std::size_t(length)) : std::string(argv[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
