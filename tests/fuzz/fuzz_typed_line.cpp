// The cut of a typed line into the lines it goes out as, over any line.
// What must hold without restating the cut: a line that fits goes whole;
// otherwise every piece fits the server's allowance on its own, chat text
// never becomes a command and joins back to the line byte for byte (or but
// for blanks, where one had to go before a piece that would have begun
// with "/"), and a command's pieces stay commands with a text.

#include "BnetProtocol.h"
#include "FuzzCheck.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line = FuzzBytes(data, size);
    const std::vector<std::string> pieces = Bnet::CutTypedLine(line);
    PELBO_FUZZ_CHECK(!pieces.empty());
    if (Bnet::LineUnits(line) < Bnet::kQuotaUnits) {
        PELBO_FUZZ_CHECK(pieces.size() == 1 && pieces.front() == line);
        return 0;
    }
    const bool chat = line.empty() || line.front() != '/';
    // A command the cut does not know goes whole, as typed; chat never.
    if (pieces.size() == 1 && pieces.front() == line) {
        PELBO_FUZZ_CHECK(!chat);
        return 0;
    }
    std::string joined;
    for (const std::string& piece : pieces) {
        PELBO_FUZZ_CHECK(!piece.empty() && piece.size() <= Bnet::kMaxPieceChars);
        PELBO_FUZZ_CHECK(Bnet::LineUnits(piece) < Bnet::kQuotaUnits);
        if (!chat) {
            PELBO_FUZZ_CHECK(piece.front() == '/' &&
                             piece.find_first_not_of(' ', 1) != std::string::npos);
        } else {
            PELBO_FUZZ_CHECK(piece.front() != '/');
        }
        joined += piece;
    }
    if (chat) {
        const auto squeezed = [](std::string text) {
            std::erase(text, ' ');
            return text;
        };
        PELBO_FUZZ_CHECK(joined == line || (joined.size() > line.size() &&
                                            squeezed(joined) == squeezed(std::string(line))));
    }
    return 0;
}
