#include "BnetProtocol.h"

// Placeholder bodies: replaced by the real decoders.
namespace Bnet {
int MessageCode(std::string_view) { return 0; }
std::string_view MessageData(std::string_view line) { return line.size() > 5 ? line.substr(5) : std::string_view{}; }
void SplitFields(std::string_view, std::vector<std::string>& fields) { fields.assign(1, std::string{}); }
std::vector<std::string> SplitFields(std::string_view data) {
    std::vector<std::string> fields;
    SplitFields(data, fields);
    return fields;
}
std::string LoginPreamble(std::string_view, std::string_view) { return {}; }
std::string OutgoingLine(std::string_view text) { return std::string(text) + std::string(kLineEnd); }
std::string JoinCommand(std::string_view channel) { return "/join " + std::string(channel); }
} // namespace Bnet
