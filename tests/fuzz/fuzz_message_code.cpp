// One received line: its message code and its message data. The code is
// compared with a second, deliberately naive derivation (collect every digit,
// put "0" in front, keep five characters), the data with the line's tail.
// The code as servers write it is that code or none, and only a 2010 line
// names the session.

#include "BnetProtocol.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <string>

namespace {

int NaiveCode(std::string_view line) {
    std::string digits = "0";
    for (const char c : line) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    digits.resize(std::min<std::size_t>(digits.size(), 5));
    return std::stoi(digits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line = FuzzBytes(data, size);

    const int code = Bnet::MessageCode(line);
    PELBO_FUZZ_CHECK(code >= 0 && code <= 9999);
    PELBO_FUZZ_CHECK(code == NaiveCode(line));

    const int headCode = Bnet::HeadCode(line);
    PELBO_FUZZ_CHECK(headCode == 0 || headCode == code);
    const std::string name = Bnet::SignUpName(line);
    PELBO_FUZZ_CHECK(name.empty() || headCode == 2010);

    const std::string_view messageData = Bnet::MessageData(line);
    if (line.size() <= 5) {
        PELBO_FUZZ_CHECK(messageData.empty());
    } else {
        PELBO_FUZZ_CHECK(messageData == line.substr(5));
    }
    return 0;
}
