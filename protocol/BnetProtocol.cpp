#include "BnetProtocol.h"

#include "TFields.h"

#include <algorithm>

namespace Bnet {

int MessageCode(std::string_view line) {
    // Nearly every line starts with its four digits: read them at once.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (line.size() >= 4 && digit(line[0]) && digit(line[1]) && digit(line[2]) && digit(line[3]))
        return (line[0] - '0') * 1000 + (line[1] - '0') * 100 + (line[2] - '0') * 10 +
               (line[3] - '0');
    // The first four digits anywhere in the line, as a number. A line with
    // fewer digits gets the value of those it has.
    int code = 0;
    int digits = 0;
    for (const char c : line) {
        if (c >= '0' && c <= '9') {
            code = code * 10 + (c - '0');
            if (++digits == 4)
                break;
        }
    }
    return code;
}

std::string_view MessageData(std::string_view line) {
    return line.size() > 5 ? line.substr(5) : std::string_view{};
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where the four digits of HeadCode begin, or npos.
std::size_t HeadCodeAt(std::string_view line) {
    const auto first = std::find_if(line.begin(), line.end(), IsDigit);
    const auto at = static_cast<std::size_t>(first - line.begin());
    if (line.size() - at < 4 || (at > 0 && line[at - 1] != ' '))
        return std::string_view::npos;
    if (!std::all_of(first, first + 4, IsDigit) || (line.size() > at + 4 && line[at + 4] != ' '))
        return std::string_view::npos;
    return at;
}

} // namespace

int HeadCode(std::string_view line) {
    const std::size_t at = HeadCodeAt(line);
    return at == std::string_view::npos ? 0 : MessageCode(line.substr(at, 4));
}

std::string SignUpName(std::string_view line) {
    const std::size_t at = HeadCodeAt(line);
    if (at == std::string_view::npos || line.substr(at, 4) != "2010")
        return {};
    TFields fields;
    fields.Split(line.substr(std::min(line.size(), at + 5)));
    if (fields.size() < 2 || fields[0] != "NAME")
        return {};
    return std::string(fields[1]);
}

std::vector<std::string> SplitFields(std::string_view data) {
    TFields split;
    split.Split(data);
    return {split.begin(), split.end()};
}

namespace {

// A CR or LF inside a field would end it early on the wire, and what
// follows would reach the server as a line of its own: both are dropped.
void AppendWithoutLineBreaks(std::string& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t cut = text.find_first_of("\r\n", pos);
        const std::size_t end = cut == std::string_view::npos ? text.size() : cut;
        out.append(text, pos, end - pos);
        pos = end + 1;
    }
}

} // namespace

std::string LoginPreamble(std::string_view account, std::string_view password) {
    std::string preamble;
    preamble.reserve(account.size() + password.size() + 6);
    preamble += "\x03\x04";
    AppendWithoutLineBreaks(preamble, account);
    preamble += "\r\n";
    AppendWithoutLineBreaks(preamble, password);
    preamble += "\r\n";
    return preamble;
}

std::string OutgoingLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + kLineEnd.size());
    AppendWithoutLineBreaks(line, text);
    line += kLineEnd;
    return line;
}

std::string JoinCommand(std::string_view channel) {
    std::string command = "/join ";
    command += channel;
    return command;
}

} // namespace Bnet
