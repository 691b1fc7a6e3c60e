// The client's cut of received bytes into lines, with the unterminated tail
// carried from one receive event to the next. The fuzzer's bytes are fed as
// a run of receive events cut at pseudo-random places (empty ones included,
// and cuts between CR and LF), and the queue must hold exactly the lines of
// the whole stream cut at CR LF at once, each with its own arrival stamp,
// on a connection past its login.

#include "FuzzCheck.h"
#include "TPelboBnetClient.h"

#include <QCoreApplication>
#include <string>
#include <vector>

struct TPelboBnetClientTestAccess {
    static void Receive(TPelboBnetClient& client, std::string_view text) {
        client.SplitLines(text);
    }
    static const std::string& Tail(const TPelboBnetClient& client) { return client.FPendingTail; }
    // After the login every line is queued, words and messages alike.
    static void SetLoggedIn(TPelboBnetClient& client) { client.FLoginDone = true; }
    static constexpr std::size_t kMaxTail = TPelboBnetClient::kMaxPendingTail;
};

namespace {

using Access = TPelboBnetClientTestAccess;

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

// Segment lengths from a small generator seeded by the first byte: from one
// byte per segment up to a few hundred, with empty segments among them.
std::vector<std::size_t> Segments(std::uint8_t seed, std::size_t total) {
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

QCoreApplication* Application() {
    static int argc = 1;
    static char name[] = "fuzz_line_splitter";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return &app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Application();
    if (size == 0)
        return 0;
    const std::string_view stream = FuzzBytes(data + 1, size - 1);

    TPelboBnetClient client;
    int stampCalls = 0;
    client.Clock = [&stampCalls] { return QTime(0, 0).addMSecs(++stampCalls); };
    Access::SetLoggedIn(client);

    std::size_t pos = 0;
    int events = 0;
    for (const std::size_t length : Segments(data[0], stream.size())) {
        Access::Receive(client, stream.substr(pos, length));
        pos += length;
        ++events;
    }
    PELBO_FUZZ_CHECK(client.ReadCount == events);
    PELBO_FUZZ_CHECK(client.HasData == !client.LineQueue.empty());
    for (const auto& line : client.LineQueue)
        PELBO_FUZZ_CHECK(line.Data != nullptr);

    // A line longer than the carried tail may grow shows its head (at least
    // the bound's length), and the rest of it up to its line end is dropped,
    // never queued as lines of its own. Every other line is queued whole.
    const TCut expected = CutAtOnce(stream);
    const auto isHead = [](std::string_view queued, const std::string& line) {
        return queued.size() >= Access::kMaxTail && line.compare(0, queued.size(), queued) == 0;
    };
    std::size_t next = 0;
    for (const auto& line : expected.Lines) {
        PELBO_FUZZ_CHECK(next < client.LineQueue.size());
        const std::string_view queued = client.LineQueue[next++].Text;
        if (line.size() <= Access::kMaxTail)
            PELBO_FUZZ_CHECK(queued == line);
        else
            PELBO_FUZZ_CHECK(isHead(queued, line));
    }
    if (expected.Tail.size() <= Access::kMaxTail) {
        PELBO_FUZZ_CHECK(Access::Tail(client) == expected.Tail);
    } else {
        PELBO_FUZZ_CHECK(next < client.LineQueue.size());
        PELBO_FUZZ_CHECK(isHead(client.LineQueue[next++].Text, expected.Tail));
        PELBO_FUZZ_CHECK(Access::Tail(client).empty());
    }
    PELBO_FUZZ_CHECK(next == client.LineQueue.size());
    return 0;
}
