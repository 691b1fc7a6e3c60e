// Run: QT_QPA_PLATFORM=offscreen ./bench_hostile
//
// One line of 1 MiB (2^20 UTF-16 units; and of 256 KiB beside it) of each kind of text that has
// made text layout go quadratic somewhere, written into a shown log of the window's size, laid out
// and painted; then scrolled to its top and painted again. Each figure is the time until the window
// could paint again.
#include "TViewedLog.h"

#include "../QtBenchmarkMain.h"
#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <vector>

namespace {

// The stamp of 12:34:56, which a log shows as "[12:34:56]  ".
constexpr int kStamp = 12 * 3600 + 34 * 60 + 56;

// The line's length in UTF-16 units: 1 MiB, and a quarter of it beside it
// to show that the cost is linear.
qsizetype gLineUnits = qsizetype(1) << 20;

// The pattern repeated to the line's length.
QString Repeated(const QString& pattern) {
    QString text;
    text.reserve(gLineUnits);
    while (text.size() + pattern.size() <= gLineUnits)
        text += pattern;
    return text;
}

struct TCase {
    const char* Name;
    std::function<QString()> Text;
};

const std::vector<TCase>& Cases() {
    static const std::vector<TCase> cases = {
        {"plain_letters", [] { return Repeated(QStringLiteral("a")); }},
        {"words", [] { return Repeated(QStringLiteral("lorem ipsum dolor sit amet ")); }},
        {"nbsp", [] { return Repeated(QStringLiteral("a\u00A0")); }},
        {"nbsp_only", [] { return Repeated(QStringLiteral("\u00A0")); }},
        {"hyphens", [] { return Repeated(QStringLiteral("-")); }},
        {"letters_hyphens", [] { return Repeated(QStringLiteral("a-")); }},
        {"digits_hyphens", [] { return Repeated(QStringLiteral("1-")); }},
        {"soft_hyphens", [] { return Repeated(QStringLiteral("a\u00AD")); }},
        {"open_paren_blank", [] { return Repeated(QStringLiteral("( ")); }},
        {"em_dash_blank", [] { return Repeated(QStringLiteral("\u2014 ")); }},
        {"quote_blank", [] { return Repeated(QStringLiteral("\" ")); }},
        {"c0_controls",
         [] {
             QString pattern;
             for (char16_t c = 0; c < 0x20; ++c)
                 if (c != '\r' && c != '\n')
                     pattern += QChar(c);
             pattern += QChar(0x7F);
             return Repeated(pattern);
         }},
        {"high_bytes",
         [] {
             QString pattern;
             for (char16_t c = 0xA1; c <= 0xFF; ++c)
                 pattern += QChar(c);
             return Repeated(pattern);
         }},
        // Beyond the wire's code page: only the program's own texts can
        // hold these, but the log must stand them too.
        {"zero_width_spaces", [] { return Repeated(QStringLiteral("a\u200B")); }},
        {"zero_width_joiners", [] { return Repeated(QStringLiteral("a\u200D")); }},
        {"combining_marks", [] { return Repeated(QStringLiteral("a\u0301")); }},
        {"one_base_many_marks",
         [] { return QStringLiteral("a") + Repeated(QStringLiteral("\u0301")).mid(1); }},
        {"mixed_scripts", [] { return Repeated(QStringLiteral("a\u05D0\u0628\u03B1\u4E00")); }},
        {"rtl_ltr_words", [] { return Repeated(QStringLiteral("abc \u05D0\u05D1\u05D2 ")); }},
    };
    return cases;
}

void BM_HostileLine(benchmark::State& state, const TCase* hostile) {
    gLineUnits = qsizetype(state.range(0)) << 10;
    const QString text = hostile->Text();
    double appendSeconds = 0;
    double totalSeconds = 0;
    for (auto _ : state) {
        TViewedLog log;
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPixelSize(11);
        font.setBold(true);
        log.setFont(font);
        log.resize(520, 400);
        log.show();
        log.AppendLine(kStamp, u"before", TLineColor::Black);
        log.EndRound();
        log.viewport()->repaint();
        QCoreApplication::processEvents();

        const auto start = std::chrono::steady_clock::now();
        log.AppendLine(kStamp, text, TLineColor::Black);
        log.AppendLine(kStamp, u"after", TLineColor::Black);
        appendSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        log.EndRound();
        log.viewport()->repaint();
        // The long line's top, then back to the end, as a reader would.
        log.verticalScrollBar()->setValue(1);
        log.viewport()->repaint();
        log.verticalScrollBar()->setValue(log.verticalScrollBar()->maximum());
        log.viewport()->repaint();
        totalSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (log.LineText(1).size() != 12 + text.size())
            state.SkipWithError("the line did not keep its text");
        state.counters["rows_px"] = log.LineRect(1).height();
    }
    const double n = double(state.iterations());
    state.counters["append_ms"] = appendSeconds * 1e3 / n;
    state.counters["total_ms"] = totalSeconds * 1e3 / n;
}

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv, [] {
        for (const TCase& hostile : Cases())
            benchmark::RegisterBenchmark(hostile.Name, BM_HostileLine, &hostile)
                ->ArgName("KiB")
                ->Arg(256)
                ->Arg(1024)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    });
}
