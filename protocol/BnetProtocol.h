#pragma once

// The gateway's plain-text chat protocol as pure functions over bytes: no
// socket, no clock. Every byte is one character; nothing is converted.

#include <chrono>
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

// The message code where the line carries it as servers write it: four
// digits at the start of the line (after blanks at most) that stand as a
// word of their own, followed by a blank or the end of the line; 0
// otherwise. Banners and prompts that merely hold digits ("seit 2010", an
// address such as [10.1.8.5], a prompt with the echoed account
// "Username: 2010") carry no code.
int HeadCode(std::string_view line);

// The name in a line "2010 NAME <name>" (its code as HeadCode reads it),
// the name the server gives this session; empty for any other line.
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

// The servers' flood allowance. Every line a client sends after its login
// counts units: one per kQuotaCharsPerUnit characters begun, at least one.
// A line that brings the units of the last kQuotaWindow to kQuotaUnits is
// refused, twice that many end the connection.
inline constexpr int kQuotaUnits = 5;
inline constexpr std::chrono::milliseconds kQuotaWindow{5000};
inline constexpr std::size_t kQuotaCharsPerUnit = 40;
// A line counts from the moment the server has it (its bytes
// acknowledged). The server counts in whole seconds of the clock it read at
// the top of its loop: the margin covers that, and a server that reads a
// line late.
inline constexpr std::chrono::milliseconds kQuotaMargin{1000};
// The longest piece of a cut line: one unit less than the limit, so that a
// piece always fits on its own.
inline constexpr std::size_t kMaxPieceChars = (kQuotaUnits - 1) * kQuotaCharsPerUnit;

// The units the server counts for a line (without its line end). An emote
// counts twice: once as a command, once more for its text.
int LineUnits(std::string_view line);

// Whether the line is an emote ("/me", "/emote"), as the server reads it.
bool IsEmote(std::string_view line);

// What an error line (code 1019) says of the line the client sent last.
// Some servers send their texts unreadable (bytes of a freed buffer), so a
// text that is no text tells as much as the quota's own words.
enum class TErrorKind {
    // The flood allowance refused it ("Your message quota has been
    // exceeded!", "... too quickly ...").
    Refused,
    // Too long for the server: sending it again cannot help.
    TooLong,
    // A readable text of another kind (a whisper to someone absent).
    Other,
    Unreadable,
};
TErrorKind ErrorKind(std::string_view line);

// A typed line as the lines it goes out as. One that alone would reach the
// limit is cut into pieces that each fit: chat text, a whisper (each piece
// keeps its "/w <name> ") and an emote (each keeps its "/me " or
// "/emote "). Pieces end after a blank where there is one, so that the
// pieces of chat text join back to the text. Any other command goes out
// whole, as typed.
std::vector<std::string> CutTypedLine(std::string_view line);

} // namespace Bnet
