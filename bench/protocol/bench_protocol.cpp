// The receive path of the chat client over a busy channel's stream: 100,000
// lines (talk, join, leave, whisper, info), handed over in receive events of
// 4 KiB cut anywhere, each cut into lines, queued with its arrival time and
// dispatched to assigned handlers, as DoRead and the window do it. Beside
// it, in the same run, the limit: the same bytes split at CR LF with memchr
// alone. Both report lines per second; the target is the full path within
// 6x of the baseline.

#include "../CountedAllocations.h"
#include "BnetProtocol.h"
#include "TFields.h"
#include "TPelboBnetClient.h"
#include "TPelboBnetClientTestAccess.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif
#include <vector>

namespace {

constexpr int kLines = 100000;
constexpr std::size_t kReceiveSize = 4096;

struct TStream {
    std::string Bytes;
    std::vector<std::string_view> Events; // one receive event each
    int Lines = 0;
};

// A deterministic mix shaped like a busy public channel.
const TStream& Stream() {
    static const TStream stream = [] {
        TStream s;
        std::uint32_t seed = 12345;
        auto next = [&](std::uint32_t range) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % range;
        };
        const char* words[] = {"hello", "anyone", "up", "for",  "a",   "game", "tonight", "lol",
                               "gg",    "wp",     "ok", "sure", "brb", "map",  "ladder",  "?"};
        auto name = [&] { return "user" + std::to_string(next(500)); };
        auto text = [&] {
            std::string t;
            const std::uint32_t count = 1 + next(12);
            for (std::uint32_t i = 0; i < count; ++i) {
                if (i)
                    t += ' ';
                t += words[next(16)];
            }
            return t;
        };
        for (int i = 0; i < kLines; ++i) {
            const std::uint32_t kind = next(100);
            if (kind < 50)
                s.Bytes += "1005 TALK " + name() + " 0010 \"" + text() + "\"\r\n";
            else if (kind < 65)
                s.Bytes += "1002 JOIN " + name() + " 0010 [STAR]\r\n";
            else if (kind < 80)
                s.Bytes += "1003 LEAVE " + name() + " 0010\r\n";
            else if (kind < 90)
                s.Bytes += "1004 WHISPER " + name() + " 0010 \"" + text() + "\"\r\n";
            else
                s.Bytes += "1018 INFO \"" + text() + "\"\r\n";
        }
        s.Lines = kLines;
        const std::string_view all = s.Bytes;
        for (std::size_t pos = 0; pos < all.size(); pos += kReceiveSize)
            s.Events.push_back(all.substr(pos, kReceiveSize));
        return s;
    }();
    return stream;
}

void BM_MemchrSplit(benchmark::State& state) {
    const TStream& stream = Stream();
    for (auto _ : state) {
        const char* p = stream.Bytes.data();
        const char* const end = p + stream.Bytes.size();
        std::size_t lines = 0;
        while (p < end) {
            const auto* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)));
            if (cr == nullptr || cr + 1 >= end)
                break;
            if (cr[1] == '\n') {
                benchmark::DoNotOptimize(p);
                ++lines;
                p = cr + 2;
            } else {
                p = cr + 1;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * stream.Lines);
}
BENCHMARK(BM_MemchrSplit)->Unit(benchmark::kMillisecond);

void BM_ReceivePath(benchmark::State& state) {
    const TStream& stream = Stream();
    TPelboBnetClient client;
    std::size_t handled = 0;
    auto handler = [&](TPelboBnetClient*, std::string_view data, std::unique_ptr<TData> line) {
        handled += data.size();
        benchmark::DoNotOptimize(line.get());
    };
    for (const TPelboBnetMessage& message : kPelboBnetMessages)
        client.*message.Event = handler;
    // The window's data handler: dispatch the whole queue.
    client.OnData = [&](QObject*) {
        while (client.HasData)
            client.ProcessLine();
    };
    long allocations = 0;
    for (auto _ : state) {
        const long before = gAllocations.load();
        for (const std::string_view event : stream.Events)
            TPelboBnetClientTestAccess::Receive(client, event);
        allocations += gAllocations.load() - before;
        client.ReadCount = 3; // stay logged in across iterations
    }
    benchmark::DoNotOptimize(handled);
    state.SetItemsProcessed(state.iterations() * stream.Lines);
    // The steady state: no allocation per line once the buffers are warm.
    state.counters["allocations_per_line"] =
        double(allocations) / double(state.iterations() * stream.Lines);
}
BENCHMARK(BM_ReceivePath)->Unit(benchmark::kMillisecond);

// The field split alone, over the message data of the common lines: the
// cost that every handler pays before it reads its fields.
void BM_SplitFields(benchmark::State& state, std::string_view data) {
    Bnet::TFields fields;
    for (auto _ : state) {
        fields.Split(data);
        benchmark::DoNotOptimize(fields[0].data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_SplitFields, talk,
                  "TALK user123 0010 \"anyone up for a game tonight on the ladder map\"");
BENCHMARK_CAPTURE(BM_SplitFields, join, "JOIN user42 0010 [STAR]");
BENCHMARK_CAPTURE(BM_SplitFields, info, "INFO \"Welcome to the chat gateway, enjoy your stay\"");

// The console output, and at the end the ratio of the two times per line.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    TRatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double perIteration = run.GetAdjustedRealTime();
            if (run.run_name.function_name == "BM_MemchrSplit")
                FBaseline = perIteration;
            else if (run.run_name.function_name == "BM_ReceivePath")
                FFullPath = perIteration;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (FBaseline > 0 && FFullPath > 0)
            std::printf("receive path / memchr split: %.2fx (target: within 6x)\n",
                        FFullPath / FBaseline);
    }

private:
    double FBaseline = 0;
    double FFullPath = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
