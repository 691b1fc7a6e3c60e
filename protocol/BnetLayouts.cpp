#include "BnetLayouts.h"

#include <cstddef>

namespace Bnet {

namespace {

// The text after "<keyword> <name> <flags> \"" and before the last
// character, the flags taken as four characters.
std::string_view CutText(std::string_view data, std::string_view keyword, std::string_view name) {
    const auto prefix = static_cast<std::ptrdiff_t>(keyword.size() + 1 + name.size() + 7);
    const auto count = static_cast<std::ptrdiff_t>(data.size()) - prefix - 1;
    if (count <= 0)
        return {};
    return data.substr(static_cast<std::size_t>(prefix), static_cast<std::size_t>(count));
}

} // namespace

std::string_view TalkText(std::string_view data, const TFields& fields) {
    return CutText(data, "TALK", UserName(fields));
}

std::string_view WhisperText(std::string_view data, const TFields& fields) {
    return CutText(data, "WHISPER", UserName(fields));
}

} // namespace Bnet
