#include "BnetProtocol.h"

#include "TFields.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace Bnet {

namespace {

// ASCII digits only, whatever the locale.
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int MessageCode(std::string_view line) {
    // Nearly every line starts with its four digits: read them at once.
    if (line.size() >= 4 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
        IsDigit(line[3]))
        return (line[0] - '0') * 1000 + (line[1] - '0') * 100 + (line[2] - '0') * 10 +
               (line[3] - '0');
    // The first four digits anywhere in the line, as a number. A line with
    // fewer digits gets the value of those it has.
    int code = 0;
    int digits = 0;
    for (const char c : line) {
        if (IsDigit(c)) {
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

// Where the four digits of HeadCode begin, or npos.
std::size_t HeadCodeAt(std::string_view line) {
    const std::size_t at = std::min(line.find_first_not_of(' '), line.size());
    if (line.size() - at < 4 || !std::all_of(line.begin() + at, line.begin() + at + 4, IsDigit))
        return std::string_view::npos;
    if (line.size() > at + 4 && line[at + 4] != ' ')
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

namespace {

std::size_t UnitsOfLength(std::size_t chars) {
    return chars > kQuotaCharsPerUnit ? (chars + kQuotaCharsPerUnit - 1) / kQuotaCharsPerUnit : 1;
}

// The end of the command word when the line begins with it, as the server
// reads commands: any letter case, and the word ends at a blank or at the
// end of the line.
std::size_t CommandWordEnd(std::string_view line, std::initializer_list<std::string_view> words) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (const std::string_view word : words) {
        if (line.size() < word.size() || (line.size() > word.size() && line[word.size()] != ' '))
            continue;
        if (std::equal(word.begin(), word.end(), line.begin(),
                       [&](char a, char b) { return a == lower(b); }))
            return word.size();
    }
    return 0;
}

std::size_t EmoteWordEnd(std::string_view line) {
    return CommandWordEnd(line, {"/me", "/emote"});
}

std::size_t WhisperWordEnd(std::string_view line) {
    return CommandWordEnd(line, {"/w", "/m", "/msg", "/whisper"});
}

std::size_t SkipBlanks(std::string_view line, std::size_t pos) {
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    return pos;
}

// The length of a command's text as the server takes it: its words joined
// by single blanks.
std::size_t WordsLength(std::string_view text) {
    std::size_t length = 0;
    for (std::size_t pos = SkipBlanks(text, 0); pos < text.size();) {
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        length += (length > 0 ? 1 : 0) + (end - pos);
        pos = SkipBlanks(text, end);
    }
    return length;
}

// Where the next piece of rest begins, for rest longer than limit: after
// the last blank that fits, else before a blank, else hard at the limit.
// A piece of chat text never begins with "/": the server would take it for
// a command.
std::size_t CutPoint(std::string_view rest, std::size_t limit, bool chat) {
    const auto mayBegin = [&](std::size_t at) { return !chat || rest[at] != '/'; };
    for (std::size_t at = limit; at > 0; --at)
        if (rest[at - 1] == ' ' && rest[at] != ' ' && mayBegin(at))
            return at;
    for (std::size_t at = limit; at > 0; --at)
        if (rest[at] == ' ')
            return at;
    for (std::size_t at = limit; at > 0; --at)
        if (mayBegin(at))
            return at;
    return limit;
}

} // namespace

bool IsEmote(std::string_view line) {
    return EmoteWordEnd(line) > 0;
}

TErrorKind ErrorKind(std::string_view line) {
    // 1019 ERROR "<text>"
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    const std::string_view text = open != std::string_view::npos && close > open
                                      ? line.substr(open + 1, close - open - 1)
                                      : std::string_view();
    if (text.find("line length quota") != std::string_view::npos)
        return TErrorKind::TooLong;
    if (text.find("message quota") != std::string_view::npos ||
        text.find("too quickly") != std::string_view::npos)
        return TErrorKind::Refused;
    // Readable: printable throughout and mostly letters and blanks.
    std::size_t letters = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0))
            return TErrorKind::Unreadable;
        if (byte == ' ' || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            byte >= 0xC0)
            ++letters;
    }
    return !text.empty() && letters * 4 >= text.size() * 3 ? TErrorKind::Other
                                                           : TErrorKind::Unreadable;
}

int LineUnits(std::string_view line) {
    std::size_t units = UnitsOfLength(line.size());
    if (const std::size_t word = EmoteWordEnd(line); word > 0) {
        if (const std::size_t text = WordsLength(line.substr(word)); text > 0)
            units += UnitsOfLength(text);
    }
    return int(std::min<std::size_t>(units, std::numeric_limits<int>::max()));
}

std::vector<std::string> CutTypedLine(std::string_view line) {
    std::vector<std::string> whole{std::string(line)};
    if (LineUnits(line) < kQuotaUnits)
        return whole;
    const bool chat = line.empty() || line.front() != '/';
    const std::size_t emoteWord = chat ? 0 : EmoteWordEnd(line);
    std::size_t bodyAt = 0;
    if (emoteWord > 0) {
        bodyAt = SkipBlanks(line, emoteWord);
    } else if (!chat) {
        const std::size_t whisperWord = WhisperWordEnd(line);
        const std::size_t nameEnd = line.find(' ', SkipBlanks(line, whisperWord));
        if (whisperWord == 0 || nameEnd == std::string_view::npos)
            return whole;
        bodyAt = SkipBlanks(line, nameEnd);
    }
    const std::string_view prefix = line.substr(0, bodyAt);
    std::string_view rest = line.substr(bodyAt);

    // The most text a piece takes beside its prefix; an emote's text counts
    // once more.
    std::size_t room = kMaxPieceChars > prefix.size() ? kMaxPieceChars - prefix.size() : 0;
    while (room > 0 &&
           UnitsOfLength(prefix.size() + room) + (emoteWord > 0 ? UnitsOfLength(room) : 0) >=
               std::size_t(kQuotaUnits))
        --room;
    if (room == 0 || rest.empty())
        return whole;

    std::vector<std::string> pieces;
    while (!rest.empty()) {
        // Chat text that cannot be kept from beginning a piece with "/" (a
        // run of slashes longer than a piece) gets a blank before it, so
        // that it stays chat.
        const std::string_view lead = chat && rest.front() == '/' ? " " : "";
        const std::size_t fits = room - lead.size();
        const std::size_t cut = rest.size() > fits ? CutPoint(rest, fits, chat) : rest.size();
        const std::string_view text = rest.substr(0, cut);
        rest.remove_prefix(cut);
        // A command's piece of blanks alone carries nothing: the server
        // drops the blanks of a whisper or emote text.
        if (!chat && text.find_first_not_of(' ') == std::string_view::npos)
            continue;
        std::string piece;
        piece.reserve(prefix.size() + lead.size() + text.size());
        piece.append(prefix).append(lead).append(text);
        pieces.push_back(std::move(piece));
    }
    return pieces.empty() ? whole : pieces;
}

} // namespace Bnet
