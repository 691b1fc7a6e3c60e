// The cut of received bytes into lines, with the unfinished line carried
// from one read to the next. The fuzzer's bytes are fed as a run of reads
// cut at pseudo-random places (empty ones included, and cuts between CR and
// LF), and the lines must be exactly those of the whole stream cut at CR LF
// at once. The same reads fed again after a reset give the same lines.

#include "FuzzCheck.h"
#include "TLineFramer.h"

#include <string>
#include <vector>

namespace {

struct TCut {
    std::vector<std::string> Lines;
    std::string Tail;
};

TCut CutAtOnce(std::string_view stream) {
    TCut cut;
    std::size_t pos = 0;
    for (std::size_t end; (end = stream.find("\r\n", pos)) != std::string_view::npos; pos = end + 2)
        cut.Lines.emplace_back(stream.substr(pos, end - pos));
    cut.Tail.assign(stream.substr(pos));
    return cut;
}

// Read lengths from a small generator seeded by the first byte: from one
// byte per read up to a few hundred, with empty reads among them.
std::vector<std::size_t> Reads(std::uint8_t seed, std::size_t total) {
    std::vector<std::size_t> lengths;
    std::uint32_t state = 0x9e3779b9u ^ seed;
    const std::uint32_t span = 1u << (seed % 9); // 1 .. 256
    while (total > 0) {
        state = state * 1664525u + 1013904223u;
        const std::size_t length = std::min<std::size_t>(total, (state >> 16) % (span + 1));
        lengths.push_back(length);
        total -= length;
    }
    return lengths;
}

TCut FeedInReads(TLineFramer& framer, std::string_view stream, std::uint8_t seed) {
    TCut cut;
    std::size_t pos = 0;
    for (const std::size_t length : Reads(seed, stream.size())) {
        framer.Feed(stream.substr(pos, length),
                    [&](std::string_view line) { cut.Lines.emplace_back(line); });
        pos += length;
    }
    cut.Tail.assign(framer.Tail());
    return cut;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view stream = FuzzBytes(data + 1, size - 1);
    constexpr std::size_t kMax = TLineFramer::kMaxLineBytes;

    TLineFramer framer;
    const TCut got = FeedInReads(framer, stream, data[0]);

    // A line longer than the bound shows its head (at least the bound's
    // length), and the rest of it up to its line end is dropped, never
    // handed on as lines of its own. Every other line is handed on whole.
    const TCut expected = CutAtOnce(stream);
    const auto isHead = [](std::string_view head, const std::string& line) {
        return head.size() >= kMax && line.compare(0, head.size(), head) == 0;
    };
    std::size_t next = 0;
    for (const auto& line : expected.Lines) {
        PELBO_FUZZ_CHECK(next < got.Lines.size());
        const std::string& handed = got.Lines[next++];
        if (line.size() <= kMax)
            PELBO_FUZZ_CHECK(handed == line);
        else
            PELBO_FUZZ_CHECK(isHead(handed, line));
    }
    if (expected.Tail.size() <= kMax) {
        PELBO_FUZZ_CHECK(got.Tail == expected.Tail);
    } else {
        PELBO_FUZZ_CHECK(next < got.Lines.size());
        PELBO_FUZZ_CHECK(isHead(got.Lines[next++], expected.Tail));
        PELBO_FUZZ_CHECK(got.Tail.empty());
    }
    PELBO_FUZZ_CHECK(next == got.Lines.size());

    // Whatever the first stream left (a tail, a CR, a rest being dropped),
    // the next connection starts clean: the same reads give the same lines.
    framer.Reset();
    const TCut again = FeedInReads(framer, stream, data[0]);
    PELBO_FUZZ_CHECK(again.Lines == got.Lines);
    PELBO_FUZZ_CHECK(again.Tail == got.Tail);
    return 0;
}
