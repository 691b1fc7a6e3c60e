// Run: ./bench_chatlogstore
// The chat log's store alone, without a widget or an application: writing
// a line of chat (its stamp, its pieces), reading it back as text, and the
// bytes of a save.
#include "TChatLogStore.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

// Every heap allocation of the process is counted.
#include "../CountedAllocations.h"

namespace {

// Lines of chat as a talk handler writes them: "<name> text", the name and
// the text as their own pieces, a stamp that changes every 30 lines.
std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back("line " + std::to_string(i) +
                        " of the chat, with the length of an ordinary remark");
    return texts;
}

void Fill(TChatLogStore& store, int lines, const std::vector<std::string>& texts) {
    for (int i = 0; i < lines; ++i)
        store.Append(45296 + i / 30,
                     {"<", "member" + std::to_string(i % 50), "> ", texts[std::size_t(i % 1000)]},
                     TLineColor::Black);
}

void BM_StoreAppend(benchmark::State& state) {
    const int lines = int(state.range(0));
    const std::vector<std::string> texts = Texts();
    double seconds = 0;
    long allocations = 0;
    std::size_t storeBytes = 0;
    for (auto _ : state) {
        TChatLogStore store;
        const long before = gAllocations.load();
        const auto start = std::chrono::steady_clock::now();
        Fill(store, lines, texts);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        allocations += gAllocations.load() - before;
        storeBytes = store.StoreBytes();
    }
    const double total = double(lines) * double(state.iterations());
    state.counters["ns_per_line"] = seconds * 1e9 / total;
    // The names' std::string of the benchmark itself allocate nothing (short).
    state.counters["allocs_per_line"] = double(allocations) / total;
    state.counters["store_bytes_per_line"] = double(storeBytes) / lines;
}
BENCHMARK(BM_StoreAppend)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Reading every line as text (what copying the log does) and as its saved
// bytes: the stamps' texts made once a second.
void BM_StoreRead(benchmark::State& state) {
    const int lines = int(state.range(0));
    TChatLogStore store;
    Fill(store, lines, Texts());
    QString text;
    std::string bytes;
    double textSeconds = 0;
    double bytesSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (qsizetype line = 0; line < store.LineCount(); ++line) {
            store.LineTextInto(line, text);
            benchmark::DoNotOptimize(text.size());
        }
        auto end = std::chrono::steady_clock::now();
        textSeconds += std::chrono::duration<double>(end - start).count();
        start = end;
        for (qsizetype line = 0; line < store.LineCount(); ++line) {
            bytes.clear();
            store.AppendLineBytes(line, bytes);
            benchmark::DoNotOptimize(bytes.size());
        }
        bytesSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double total = double(lines) * double(state.iterations());
    state.counters["text_ns_per_line"] = textSeconds * 1e9 / total;
    state.counters["bytes_ns_per_line"] = bytesSeconds * 1e9 / total;
}
BENCHMARK(BM_StoreRead)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
