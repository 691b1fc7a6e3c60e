// Run: QT_QPA_PLATFORM=offscreen ./bench_chatlog
#include "FreeHeap.h"
#include "Main.h"

#include "TChatLogView.h"
#include "TPelboBnetClient.h"

#include "../QtBenchmarkMain.h"
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

#include <benchmark/benchmark.h>
#include <chrono>

// Every heap allocation of the process is counted, for the figures of the
// log's steady state.
#include "../CountedAllocations.h"

namespace {

// The stamp of 12:34:56, which a log shows as "[12:34:56]  ".
constexpr int kStamp = 12 * 3600 + 34 * 60 + 56;

constexpr int kRoundSize = 1000;

// Resident memory of the process in bytes.
long long ResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// About 88 bytes on the wire, 72 shown after the time stamp.
std::string ServerLine(int i) {
    return "1005 TALK member" + std::to_string(i % 50) + " 0010 \"line " + std::to_string(i) +
           " of the chat, with the length of an ordinary remark\"";
}

// What the log shows of that line, for the text size per line.
QString ShownLine(int i) {
    return QStringLiteral(
               "[12:34:56]  <member%1> line %2 of the chat, with the length of an ordinary remark")
        .arg(i % 50)
        .arg(i);
}

// Memory freed by the last run goes back to the system (glibc keeps it
// otherwise); elsewhere the figures include what the allocator keeps.
void Settle() {
    ReleaseFreeHeap();
    QCoreApplication::processEvents();
}

// Lines arrive in the client's queue and are dispatched as rounds of 1,000,
// each followed by the event loop (painting), as in the running program.
void BM_DispatchRounds(benchmark::State& state) {
    const int lines = int(state.range(0));
    double seconds = 0;
    double bytesPerLine = 0;
    double textPerLine = 0;
    double storePerLine = 0;
    double clearedPerLine = 0;
    for (auto _ : state) {
        Settle();
        const long long before = ResidentBytes();
        auto form = std::make_unique<TFormMain>();
        form->Clock = [] { return QTime(12, 34, 56); };
        form->Client->Clock = form->Clock;
        form->show();
        Settle();
        const long long afterStart = ResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        for (int first = 0; first < lines; first += kRoundSize) {
            for (int i = first; i < first + kRoundSize && i < lines; ++i) {
                auto data = std::make_unique<TData>();
                data->ArrivalTime = TData::FromMSecsOfDay(QTime(12, 34, 56).msecsSinceStartOfDay());
                form->Client->LineQueue.emplace_back(ServerLine(i), std::move(data));
            }
            form->Client->HasData = true;
            form->DispatchQueue();
            QCoreApplication::processEvents();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ReleaseFreeHeap();
        bytesPerLine = double(ResidentBytes() - afterStart) / lines;
        // The log keeps one byte a character, and the time stamp once for
        // all the lines of its second.
        textPerLine = double(ShownLine(lines / 2).size() - QStringView(u"[12:34:56]  ").size());
        storePerLine = double(form->RichEditChat->Store().StoreBytes()) / lines;
        benchmark::DoNotOptimize(form->LabelPause->text());
        if (form->RichEditChat->LineCount() != lines)
            state.SkipWithError("the log does not hold every line");
        // What a cleared log held goes back to the system.
        form->ButtonChatClearClick();
        Settle();
        clearedPerLine = double(ResidentBytes() - afterStart) / lines;
        (void)before;
        form.reset();
    }
    state.counters["us_per_line"] = seconds * 1e6 / (double(lines) * double(state.iterations()));
    state.counters["rss_bytes_per_line"] = bytesPerLine;
    state.counters["text_bytes_per_line"] = textPerLine;
    state.counters["beyond_text_per_line"] = bytesPerLine - textPerLine;
    state.counters["log_store_bytes_per_line"] = storePerLine;
    state.counters["rss_after_clear_bytes_per_line"] = clearedPerLine;
}

// The log alone at the pace of a flood: each round appends talk lines as
// their bytes, closes the round and lets the event loop paint what changed;
// the log's clock moves on by the given milliseconds a round. Reported
// apart: the heap allocations and the time of the appends (per line), of
// closing the round and of the paint (per round), and the frames a round.
// A round of one line is the quiet channel, a round of thousands the flood;
// rounds a frame apart each lay out what shows and paint once, rounds closer
// together share a frame.
void BM_LogFrames(benchmark::State& state) {
    const int roundLines = int(state.range(0));
    const int roundMs = int(state.range(1));
    constexpr int kRounds = 200;
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back("<member" + std::to_string(i % 50) + "> message " + std::to_string(i) +
                        " with the ordinary length of a line of chat");
    using TClock = std::chrono::steady_clock;
    const auto seconds = [](TClock::time_point from, TClock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    for (auto _ : state) {
        TFormMain form;
        form.show();
        Settle();
        TChatLogView* log = form.RichEditChat;
        qint64 now = 0;
        log->FrameClock = [&now] { return now; };
        long appendAllocations = 0;
        long roundAllocations = 0;
        long paintAllocations = 0;
        double appendSeconds = 0;
        double roundSeconds = 0;
        double paintSeconds = 0;
        long lines = 0;
        // Rounds to warm up: the first paints build caches once.
        qsizetype framesBefore = 0;
        for (int round = -8; round < kRounds; ++round) {
            if (round == 0)
                framesBefore = log->FrameCount();
            now += roundMs;
            const long a0 = gAllocations.load();
            const auto t0 = TClock::now();
            for (int i = 0; i < roundLines; ++i, ++lines)
                log->AppendLine(kStamp, std::string_view(texts[std::size_t(lines % 1000)]),
                                lines % 3 == 0 ? TLineColor::Green : TLineColor::Black);
            const auto t1 = TClock::now();
            const long a1 = gAllocations.load();
            log->EndRound();
            const auto t2 = TClock::now();
            const long a2 = gAllocations.load();
            // What the round changed is painted, as the event loop does it.
            QCoreApplication::processEvents();
            const auto t3 = TClock::now();
            const long a3 = gAllocations.load();
            if (round < 0)
                continue;
            appendAllocations += a1 - a0;
            roundAllocations += a2 - a1;
            paintAllocations += a3 - a2;
            appendSeconds += seconds(t0, t1);
            roundSeconds += seconds(t1, t2);
            paintSeconds += seconds(t2, t3);
        }
        const double counted = double(roundLines) * kRounds;
        state.counters["append_allocs_per_line"] = double(appendAllocations) / counted;
        state.counters["append_ns_per_line"] = appendSeconds * 1e9 / counted;
        state.counters["round_allocs"] = double(roundAllocations) / kRounds;
        state.counters["round_us"] = roundSeconds * 1e6 / kRounds;
        state.counters["paint_allocs"] = double(paintAllocations) / kRounds;
        state.counters["paint_us"] = paintSeconds * 1e6 / kRounds;
        state.counters["frames_per_round"] = double(log->FrameCount() - framesBefore) / kRounds;
    }
}
BENCHMARK(BM_LogFrames)
    ->Args({1, TChatLogView::kFrameMs})
    ->Args({20, TChatLogView::kFrameMs})
    ->Args({5000, TChatLogView::kFrameMs})
    ->Args({5000, TChatLogView::kFrameMs / 4})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DispatchRounds)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The obvious way: every line on its own into a rich-text edit, with the
// whole text's length read to place the selection, the colour set through
// the selection, the counter label and the caret updated per line.
void BM_BaselinePerLine(benchmark::State& state) {
    const int lines = int(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        Settle();
        QWidget window;
        window.resize(688, 505);
        auto edit = new QTextEdit(&window);
        edit->setReadOnly(true);
        edit->setGeometry(10, 10, 520, 400);
        auto label = new QLabel(&window);
        label->setGeometry(10, 420, 300, 13);
        window.show();
        Settle();
        const auto start = std::chrono::steady_clock::now();
        for (int first = 0; first < lines; first += kRoundSize) {
            for (int i = first; i < first + kRoundSize && i < lines; ++i) {
                const QString prefix = QStringLiteral("[12:34:56]  ");
                const QString text = ShownLine(i).mid(prefix.size());
                edit->setTextColor(Qt::black);
                edit->moveCursor(QTextCursor::End);
                edit->insertPlainText(prefix + text + QLatin1Char('\n'));
                const qsizetype length = edit->toPlainText().size();
                QTextCursor cursor = edit->textCursor();
                cursor.setPosition(int(length - text.size() - 1));
                cursor.setPosition(int(length - 1), QTextCursor::KeepAnchor);
                edit->setTextCursor(cursor);
                edit->setTextColor(QColor(0x80, 0x80, 0x00));
                cursor.clearSelection();
                edit->setTextCursor(cursor);
                edit->setTextColor(Qt::black);
                label->setText(QStringLiteral("Es sind %1 Zeile(n) im Chatpuffer.")
                                   .arg(edit->document()->blockCount() - 1));
                cursor.setPosition(int(edit->toPlainText().size()));
                edit->setTextCursor(cursor);
                edit->ensureCursorVisible();
            }
            QCoreApplication::processEvents();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["us_per_line"] = seconds * 1e6 / (double(lines) * double(state.iterations()));
}
BENCHMARK(BM_BaselinePerLine)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
