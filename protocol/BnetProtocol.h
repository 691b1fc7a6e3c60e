#pragma once

// The gateway's plain-text chat protocol as pure functions over bytes: no
// socket, no clock. Every byte is one character; nothing is converted.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Bnet {

// The message codes the client acts on, by their rows in BnetMessages.def.
// Any other code is dropped.
enum class TMessageCode : int {
#define PELBO_BNET_MESSAGE(code, name, event, handler) name = code,
#include "BnetMessages.def"
};

// The value of the first four decimal digits found anywhere in the line;
// fewer digits give their value, none gives 0. Never above 9999.
int MessageCode(std::string_view line);

// The line without its first five characters, whatever they are.
std::string_view MessageData(std::string_view line);

// The message code where the line carries it as servers write it: the
// line's first digits are four standing as a word of their own, at the
// start of the line (or after a blank, when prompts without a line end came
// before them) and followed by a blank or the end of the line; 0 otherwise.
// Banners and prompts that merely hold digits (an address such as
// [10.1.8.5], whose first four digits read 1018) carry no code.
int HeadCode(std::string_view line);

// The name in a line "2010 NAME <name>", the name the server gives this
// session; empty for any other line.
std::string SignUpName(std::string_view line);

// Cuts message data into fields, as owned strings: blanks outside double
// quotes separate, double quotes toggle quoting and are dropped. Always at
// least one field. A caller that splits every message keeps a TFields
// instead, which copies nothing.
std::vector<std::string> SplitFields(std::string_view data);

// 0x03 0x04, account, CR LF, password, CR LF: the one write sent as soon as
// the connection stands. CR and LF inside account or password are dropped.
std::string LoginPreamble(std::string_view account, std::string_view password);

// Every line sent ends in CR LF. No NUL after it: the servers in use today
// read a NUL as the end of the next line's text, so every line after the
// first would arrive empty.
inline constexpr std::string_view kLineEnd{"\r\n"};
// The text with its line end; CR and LF inside the text are dropped, so
// that one line sent is one line on the wire.
std::string OutgoingLine(std::string_view text);

// The join line for a channel, before its line end.
std::string JoinCommand(std::string_view channel);

} // namespace Bnet
