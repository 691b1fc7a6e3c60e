// The field rule over any message data. Two facts pin the result down
// without restating the rule: the fields joined with single blanks give the
// data with its double quotes removed, and there is one field more than
// there are blanks outside double quotes. Beside them, the copy-free split
// is held against the rule written out plainly.

#include "../common/FieldRuleReference.h"
#include "BnetProtocol.h"
#include "FuzzCheck.h"
#include "TFields.h"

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

    PELBO_FUZZ_CHECK(fields == ReferenceFields(messageData));

    // One TFields for the whole run, as the window keeps one: whatever the
    // previous input left in it must neither show nor move the new views.
    static Bnet::TFields reused;
    reused.Split(messageData);
    PELBO_FUZZ_CHECK(std::vector<std::string>(reused.begin(), reused.end()) == fields);
    return 0;
}
