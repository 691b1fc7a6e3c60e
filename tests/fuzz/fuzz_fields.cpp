// The field rule over any message data. Two facts pin the result down
// without restating the rule: the fields joined with single blanks give the
// data with its double quotes removed, and there is one field more than
// there are blanks outside double quotes.

#include "BnetProtocol.h"
#include "FuzzCheck.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view messageData = FuzzBytes(data, size);

    std::string withoutQuotes;
    std::size_t separators = 0;
    bool quoting = false;
    for (const char c : messageData) {
        if (c == '"') {
            quoting = !quoting;
            continue;
        }
        if (c == ' ' && !quoting) {
            ++separators;
        }
        withoutQuotes += c;
    }

    const std::vector<std::string> fields = Bnet::SplitFields(messageData);
    PELBO_FUZZ_CHECK(fields.size() == separators + 1);
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            joined += ' ';
        }
        joined += fields[i];
    }
    PELBO_FUZZ_CHECK(joined == withoutQuotes);

    // The reusing overload must clear what a previous message left behind.
    std::vector<std::string> reused{"left", "over", "from", "before"};
    Bnet::SplitFields(messageData, reused);
    PELBO_FUZZ_CHECK(reused == fields);
    return 0;
}
