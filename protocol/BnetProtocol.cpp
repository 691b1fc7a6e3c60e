#include "BnetProtocol.h"

namespace Bnet {

int MessageCode(std::string_view line) {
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

void SplitFields(std::string_view data, std::vector<std::string>& fields) {
    // Reuse the caller's strings: clear() keeps their buffers.
    std::size_t count = 0;
    auto current = [&]() -> std::string& {
        if (count == fields.size())
            fields.emplace_back();
        return fields[count];
    };
    current().clear();
    bool quoting = false;
    for (const char c : data) {
        if (c == ' ' && !quoting) {
            ++count;
            current().clear();
        } else if (c == '"') {
            quoting = !quoting;
        } else {
            current().push_back(c);
        }
    }
    fields.resize(count + 1);
}

std::vector<std::string> SplitFields(std::string_view data) {
    std::vector<std::string> fields;
    SplitFields(data, fields);
    return fields;
}

std::string LoginPreamble(std::string_view account, std::string_view password) {
    std::string preamble;
    preamble.reserve(account.size() + password.size() + 6);
    preamble += "\x03\x04";
    preamble += account;
    preamble += "\r\n";
    preamble += password;
    preamble += "\r\n";
    return preamble;
}

std::string OutgoingLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + kLineEnd.size());
    line += text;
    line += kLineEnd;
    return line;
}

std::string JoinCommand(std::string_view channel) {
    std::string command = "/join ";
    command += channel;
    return command;
}

} // namespace Bnet
