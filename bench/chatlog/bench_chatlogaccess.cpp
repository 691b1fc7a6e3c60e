// Run: QT_QPA_PLATFORM=offscreen ./bench_chatlogaccess
// (BM_SelectAll needs a primary selection: xvfb-run -a with QT_QPA_PLATFORM=xcb)
// What a screen reader's questions cost in a log of 1,000,000 lines, what
// a round of writes costs with and without a reader listening, and what
// Ctrl+A costs.
#include "TViewedLog.h"

#include "../ProcessFigures.h"
#include "../QtBenchmarkMain.h"
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <random>

namespace {

// The stamp of 12:34:56, which a log shows as "[12:34:56]  ".
constexpr int kStamp = 12 * 3600 + 34 * 60 + 56;

constexpr int kLines = 1000000;
constexpr int kRoundSize = 1000;

QString ShownLine(int i) {
    return QStringLiteral("<member%1> line %2 of the chat, with the length of an ordinary remark")
        .arg(i % 50)
        .arg(i);
}

std::unique_ptr<TViewedLog> FullLog(int lines) {
    auto log = std::make_unique<TViewedLog>();
    log->resize(500, 300);
    log->show();
    for (int i = 0; i < lines; ++i) {
        log->AppendLine(kStamp, ShownLine(i), TLineColor::Black);
        if ((i + 1) % kRoundSize == 0)
            log->EndRound();
    }
    log->EndRound();
    return log;
}

int gTold = 0;

void SetListening(bool on) {
    static const auto count = [](QAccessibleEvent* event) {
        gTold += event->type() == QAccessible::TextInserted;
    };
    QAccessible::installUpdateHandler(on ? +count : nullptr);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(on);
}

// Questions at random places: the line, the word or the character there,
// and the one before the end.
// The first question builds the table of line starts.
void BM_Questions(benchmark::State& state) {
    static std::unique_ptr<TViewedLog> log = FullLog(kLines);
    static QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(log.get())->textInterface();
    static const double firstMs = [] {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(text->characterCount());
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }();
    const int count = text->characterCount();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> offsets(0, count);
    const auto type = QAccessible::TextBoundaryType(state.range(0));
    for (auto _ : state) {
        int from = 0;
        int to = 0;
        benchmark::DoNotOptimize(text->textAtOffset(offsets(random), type, &from, &to));
        benchmark::DoNotOptimize(text->textBeforeOffset(count, type, &from, &to));
    }
    state.counters["first question ms"] = firstMs;
    state.counters["characters"] = count;
}
BENCHMARK(BM_Questions)
    ->Arg(QAccessible::LineBoundary)
    ->Arg(QAccessible::WordBoundary)
    ->Arg(QAccessible::CharBoundary)
    ->Unit(benchmark::kMicrosecond);

// A round of 1,000 lines into a log of 1,000,000, told to a reader or not.
void BM_Round(benchmark::State& state) {
    static std::unique_ptr<TViewedLog> log = FullLog(kLines);
    QAccessible::queryAccessibleInterface(log.get())->textInterface()->characterCount();
    SetListening(state.range(0) != 0);
    gTold = 0;
    int i = kLines;
    for (auto _ : state) {
        for (int n = 0; n < kRoundSize; ++n, ++i)
            log->AppendLine(kStamp, ShownLine(i), TLineColor::Black);
        log->EndRound();
    }
    SetListening(false);
    state.counters["lines"] = double(log->LineCount());
    state.counters["inserts told"] = gTold;
}
BENCHMARK(BM_Round)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);

// Ctrl+A in a log of 1,000,000 lines, which also makes the selection the
// primary one where the platform has it; "held MB" is what the process
// holds more afterwards, until someone pastes, and "paste ms" what one
// paste of the whole selection costs. The log is the run's own: a widget
// must go before the application.
void BM_SelectAll(benchmark::State& state) {
    if (!QApplication::clipboard()->supportsSelection()) {
        state.SkipWithError("no primary selection on this platform");
        return;
    }
    const std::unique_ptr<TViewedLog> log = FullLog(kLines);
    log->ClearSelection();
    const double before = ProcessFigures::ResidentMB();
    for (auto _ : state) {
        log->ClearSelection();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(log.get(), &key);
    }
    state.counters["held MB"] = ProcessFigures::ResidentMB() - before;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(QApplication::clipboard()->text(QClipboard::Selection).size());
    state.counters["paste ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["lines"] = double(log->LineCount());
}
BENCHMARK(BM_SelectAll)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
