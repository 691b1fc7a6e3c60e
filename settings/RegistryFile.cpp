/*
 * Reads registry export text into a document of keys and typed values, and writes such a document
 * back as text. Parse decodes the bytes to Windows-1252, then walks the lines once: a key line
 * selects the current key, and the value lines after it are stored there. Lines that cannot be
 * read are dropped rather than ending the parse, and the one sign of a loss is the document's
 * Damaged flag, which decoding and parsing share. Format chooses for each value a notation that
 * Parse turns back into the same type and bytes. Names and paths compare without regard to ASCII
 * case throughout.
 */
#include "RegistryFile.h"

#include "Cp1252.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_map>

namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    return TrimRight(TrimLeft(s));
}

// Folds ASCII letters only, whatever the locale; bytes from 0x80 up stay as they are. SameName and
// Folded both build on this, so the linear searches and the parser's indexes agree on which names
// are equal.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && RegistryFile::SameName(s.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Up to eight hex digits and nothing else.
std::optional<std::uint32_t> ParseHex32(std::string_view s) {
    // The limit of eight digits keeps the shift below from pushing bits out of 32. "2a" gives 2,
    // then 2 * 16 + 10 = 42.
    if (s.empty() || s.size() > 8)
        return std::nullopt;
    std::uint32_t n = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        n = n << 4 | std::uint32_t(d);
    }
    return n;
}

// A unit the code page lacks becomes '?', which cannot be turned back, so the flag is raised. It
// is only ever set here, never cleared, and one flag can therefore serve a whole file.
void AppendUnit(std::string& out, char32_t unit, bool& damaged) {
    if (const auto byte = Cp1252::FromUnit(unit)) {
        out.push_back(char(*byte));
    } else {
        out.push_back('?');
        damaged = true;
    }
}

// The file's text as Windows-1252 bytes, whatever encoding its byte-order
// mark names.
std::string DecodeFile(std::string_view bytes, bool& damaged) {
    // The casts matter where char is signed: a plain 0xFF byte would compare as -1 and the mark
    // would be missed.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        bytes.remove_prefix(2);
        // Half a unit at the end means the file was cut; the loop below leaves that byte out.
        if (bytes.size() % 2 != 0)
            damaged = true;
        std::string out;
        out.reserve(bytes.size() / 2);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // Low byte first: AC 20 becomes 0x20AC. Surrogates are not joined, so a character
            // outside the basic plane yields two '?' here, but one in the UTF-8 branch.
            const char32_t unit = static_cast<unsigned char>(bytes[i]) |
                                  char32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
            AppendUnit(out, unit, damaged);
        }
        return out;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        std::string out;
        out.reserve(bytes.size());
        std::size_t i = 0;
        while (i < bytes.size()) {
            const unsigned char lead = static_cast<unsigned char>(bytes[i]);
            // The top bits of the first byte give the length of the sequence. Zero marks a byte
            // that cannot start one, such as a stray continuation byte.
            const int length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
            char32_t unit = length == 1   ? lead
                            : length == 2 ? lead & 0x1F
                            : length == 3 ? lead & 0x0F
                                          : lead & 0x07;
            // The length is checked against the remaining bytes before any of them is read. For E2
            // 82 AC the lead leaves 2, then 2 << 6 | 0x02 = 0x82, then 0x82 << 6 | 0x2C = 0x20AC.
            bool valid = length > 0 && i + length <= bytes.size();
            for (int k = 1; valid && k < length; ++k) {
                const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
                valid = (next >> 6) == 2;
                unit = unit << 6 | (next & 0x3F);
            }
            if (!valid) {
                out.push_back('?');
                damaged = true;
                // Only one byte is passed over, so that a good character right after a broken
                // sequence is still found. A cut-off E2 82 thus gives two '?'.
                ++i;
                continue;
            }
            AppendUnit(out, unit, damaged);
            i += length;
        }
        return out;
    }
    // Without a mark the bytes count as Windows-1252 already. Format writes no mark, so its output
    // comes back through here unchanged.
    return std::string(bytes);
}

// A quoted text starting at s[0] == '"'; the rest of the line goes to rest.
std::optional<std::string> ParseQuoted(std::string_view s, std::string_view& rest) {
    std::string out;
    std::size_t i = 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            rest = s.substr(i + 1);
            return out;
        }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out.push_back(s[i + 1]);
            i += 2;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    // The closing quote is missing; rest has not been touched.
    return std::nullopt;
}

std::optional<std::string> ParseHexList(std::string_view list) {
    std::string out;
    list = Trim(list);
    // No bytes at all is a valid value of length zero, whereas an empty item between or after
    // commas fails below.
    if (list.empty())
        return out;
    out.reserve(list.size() / 3 + 1);
    while (true) {
        const std::size_t comma = list.find(',');
        // Without a further comma the position is npos, and substr then takes all that remains.
        // "0a,1" gives the bytes 0A and 01.
        const std::string_view item = Trim(list.substr(0, comma));
        if (item.empty() || item.size() > 2)
            return std::nullopt;
        const auto byte = ParseHex32(item);
        if (!byte)
            return std::nullopt;
        out.push_back(char(*byte));
        if (comma == std::string_view::npos)
            return out;
        list.remove_prefix(comma + 1);
    }
}

// String data from hex: UTF-16LE in version 5 files, 8-bit in REGEDIT4.
std::optional<std::string> StringFromHex(std::string data, bool unicode, bool& damaged) {
    if (!unicode)
        return data;
    // An odd count cannot be whole UTF-16 units, so the value is refused instead of being
    // shortened.
    if (data.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(data.size() / 2);
    for (std::size_t i = 0; i < data.size(); i += 2) {
        const char32_t unit = static_cast<unsigned char>(data[i]) |
                              char32_t(static_cast<unsigned char>(data[i + 1])) << 8;
        AppendUnit(out, unit, damaged);
    }
    return out;
}

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = Lower(c);
    return out;
}

// State of one parse. Lines are views into Text, so Text must not change once Run has started. Pos
// is shared: HexValue also calls NextLine and so takes continuation lines away from Run.
struct TParser {
    std::string Text;
    std::size_t Pos = 0;
    TRegistryDocument Document;
    // Indexes by folded name, so that a file of many keys or values parses
    // in linear time.
    std::unordered_map<std::string, std::size_t> KeyIndex;
    // Runs parallel to Document.Keys: entry i maps the folded value names of key i to their places
    // in its Values. Both must grow together.
    std::vector<std::unordered_map<std::string, std::size_t>> ValueIndex;
    // Place of the current key in Document.Keys, empty before the first key line and after a
    // rejected one. An index stays right when Keys grows.
    std::optional<std::size_t> Key;
    bool Unicode = true;

    bool NextLine(std::string_view& line) {
        if (Pos >= Text.size())
            return false;
        std::size_t end = Text.find('\n', Pos);
        if (end == std::string::npos)
            end = Text.size();
        line = std::string_view(Text).substr(Pos, end - Pos);
        // One past the line break, or one past the end of the text for a last line without a
        // break, which the check at the top also takes as finished.
        Pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }

    void Run() {
        std::string_view line;
        bool headerSeen = false;
        while (NextLine(line)) {
            // A text file holds no zero byte: where one stands, something
            // was lost or overwritten, and nothing on that line is trusted.
            if (line.find('\0') != std::string_view::npos) {
                Skip();
                continue;
            }
            line = TrimLeft(line);
            const std::string_view trimmed = TrimRight(line);
            if (trimmed.empty() || trimmed.front() == ';')
                continue;
            // The first line that is neither blank nor a comment must be a header. If it is not,
            // the document is marked but the line is still read as a key or value, with hex
            // strings taken as UTF-16.
            if (!headerSeen) {
                headerSeen = true;
                if (trimmed == kHeader5)
                    continue;
                if (trimmed == kHeader4) {
                    Unicode = false;
                    continue;
                }
                Document.Damaged = true;
            }
            if (line.front() == '[')
                KeyLine(trimmed);
            else
                ValueLine(line);
        }
    }

    void KeyLine(std::string_view line) {
        // Cleared before the checks, so that values below a rejected key line are dropped and do
        // not land in the key before it.
        Key.reset();
        // "[-path]" deletes a key on import; a stored file never holds one.
        if (line.back() != ']' || line.size() < 3 || line[1] == '-')
            return Skip();
        const std::string_view path = line.substr(1, line.size() - 2);
        // The size before the insertion is the place the new key will get. A path that comes up
        // again selects the existing key, and its values join those already there, under the first
        // spelling.
        auto [it, added] = KeyIndex.try_emplace(Folded(path), Document.Keys.size());
        if (added) {
            Document.Keys.push_back(TRegistryKey{std::string(path), {}});
            ValueIndex.emplace_back();
        }
        Key = it->second;
    }

    void ValueLine(std::string_view line) {
        std::string name;
        std::string_view rest;
        // '@' is the key's default value, kept under an empty name; Format turns an empty name
        // back into '@'.
        if (line.front() == '@') {
            rest = line.substr(1);
        } else if (line.front() == '"') {
            auto quoted = ParseQuoted(line, rest);
            if (!quoted)
                return Skip();
            name = std::move(*quoted);
        } else {
            return Skip();
        }
        rest = TrimLeft(rest);
        if (rest.empty() || rest.front() != '=' || !Key)
            return Skip();
        rest = TrimLeft(rest.substr(1));

        TRegistryValue value;
        value.Name = std::move(name);
        if (!rest.empty() && rest.front() == '"') {
            std::string_view after;
            auto text = ParseQuoted(rest, after);
            if (!text || !Trim(after).empty())
                return Skip();
            value.Type = kRegSz;
            value.Data = std::move(*text);
            // The notation leaves out the terminating zero, but Data holds it as the registry
            // does; FitsQuoted counts on it when writing.
            value.Data.push_back('\0');
        } else if (StartsWithNoCase(rest, "dword:")) {
            const auto number = ParseHex32(TrimRight(rest.substr(6)));
            if (!number)
                return Skip();
            // Stored low byte first: dword:0000000a becomes 0A 00 00 00.
            value.Type = kRegDword;
            for (int i = 0; i < 4; ++i)
                value.Data.push_back(char(*number >> (8 * i) & 0xFF));
        } else if (StartsWithNoCase(rest, "hex")) {
            if (!HexValue(rest.substr(3), value))
                return Skip();
        } else {
            // Also "=-", which deletes a value on import.
            return Skip();
        }
        Store(std::move(value));
    }

    // "hex:" or "hex(n):" and the byte list, continued over lines ending in '\'.
    bool HexValue(std::string_view rest, TRegistryValue& value) {
        value.Type = kRegBinary;
        if (!rest.empty() && rest.front() == '(') {
            const std::size_t close = rest.find(')');
            if (close == std::string_view::npos)
                return false;
            const auto type = ParseHex32(rest.substr(1, close - 1));
            if (!type)
                return false;
            value.Type = *type;
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != ':')
            return false;
        rest.remove_prefix(1);

        // The pieces are joined before parsing, without the backslashes and the indentation:
        // "41,00,\" and "  00,00" become "41,00,00,00", in a version 5 string 'A' and a zero byte.
        std::string list;
        bool complete = true;
        while (true) {
            rest = TrimRight(rest);
            if (rest.empty() || rest.back() != '\\') {
                list.append(rest);
                break;
            }
            list.append(rest.substr(0, rest.size() - 1));
            std::string_view next;
            if (!NextLine(next)) {
                // The text ended where a continuation was announced. What was gathered is kept if
                // it still parses, with the document marked; a list left ending in a comma fails
                // as a whole.
                complete = false;
                break;
            }
            rest = TrimLeft(next);
        }
        auto data = ParseHexList(list);
        if (!data)
            return false;
        // Only these two types hold text and are converted to Windows-1252; other types keep their
        // bytes exactly as listed.
        if (value.Type == kRegSz || value.Type == kRegExpandSz) {
            auto text = StringFromHex(std::move(*data), Unicode, Document.Damaged);
            if (!text)
                return false;
            value.Data = std::move(*text);
        } else {
            value.Data = std::move(*data);
        }
        if (!complete)
            Document.Damaged = true;
        return true;
    }

    // Needs a current key, which ValueLine has checked.
    void Store(TRegistryValue value) {
        auto& values = Document.Keys[*Key].Values;
        auto [it, added] = ValueIndex[*Key].try_emplace(Folded(value.Name), values.size());
        if (added) {
            values.push_back(std::move(value));
            return;
        }
        // A second value of that name replaces the first, as on import;
        // writing the file back would lose the first.
        Document.Damaged = true;
        // The value keeps its first place and spelling; only type and data change.
        values[it->second].Type = value.Type;
        values[it->second].Data = std::move(value.Data);
    }

    void Skip() { Document.Damaged = true; }
};

void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// A quoted text gives back exactly text + one zero byte; control
// characters would make the line hard to read or break it.
bool FitsQuoted(std::string_view data) {
    if (data.empty() || data.back() != '\0')
        return false;
    data.remove_suffix(1);
    return std::none_of(data.begin(), data.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The caller's prefix is never split; breaks come only after a comma. A continued line holds 25
// bytes: two spaces and 25 times three characters make 77, which is over 76.
void AppendHex(std::string& out, std::string_view prefix, std::string_view bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::size_t lineStart = out.size();
    out.append(prefix);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (i > 0) {
            out.push_back(',');
            // Wrapped like regedit, so that lines stay readable.
            if (out.size() - lineStart > 76) {
                out.append("\\\r\n  ");
                // The new line starts at its two spaces, so they count towards its length.
                lineStart = out.size() - 2;
            }
        }
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
}

// The reverse of StringFromHex, low byte first: 'A' becomes 41 00, and byte 0x80, the euro sign,
// becomes AC 20.
std::string Utf16Of(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        const char16_t unit = Cp1252::ToUnit(static_cast<unsigned char>(c));
        out.push_back(char(unit & 0xFF));
        out.push_back(char(unit >> 8));
    }
    return out;
}

} // namespace

TRegistryValue* TRegistryKey::Find(std::string_view name) {
    for (auto& value : Values) {
        if (RegistryFile::SameName(value.Name, name))
            return &value;
    }
    return nullptr;
}

TRegistryKey* TRegistryDocument::Find(std::string_view path) {
    for (auto& key : Keys) {
        if (RegistryFile::SameName(key.Path, path))
            return &key;
    }
    return nullptr;
}

// An existing key is returned with its values and its first spelling, so a path is not entered
// twice.
TRegistryKey& TRegistryDocument::Add(std::string_view path) {
    if (TRegistryKey* key = Find(path))
        return *key;
    Keys.push_back(TRegistryKey{std::string(path), {}});
    return Keys.back();
}

namespace RegistryFile {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

TRegistryDocument Parse(std::string_view bytes) {
    // DecodeFile sets the flag in the parser's own document, so losses in decoding and in parsing
    // end up together. The text must be in place before Run, which cuts its lines from it.
    TParser parser;
    parser.Text = DecodeFile(bytes, parser.Document.Damaged);
    parser.Run();
    return std::move(parser.Document);
}

std::string Format(const TRegistryDocument& document) {
    std::string out;
    // The header is version 5 even for a document read from a REGEDIT4 file, which is why strings
    // written as hex are UTF-16 below.
    out.append(kHeader5).append("\r\n");
    for (const auto& key : document.Keys) {
        out.append("\r\n[").append(key.Path).append("]\r\n");
        for (const auto& value : key.Values) {
            const std::size_t lineStart = out.size();
            if (value.Name.empty())
                out.push_back('@');
            else
                AppendQuoted(out, value.Name);
            out.push_back('=');
            const std::string_view data = value.Data;
            if (value.Type == kRegSz && FitsQuoted(data)) {
                AppendQuoted(out, data.substr(0, data.size() - 1));
            } else if (value.Type == kRegDword && data.size() == 4) {
                constexpr char kDigits[] = "0123456789abcdef";
                out.append("dword:");
                // From the last byte to the first, as the number is stored low byte first: 0A 00
                // 00 00 becomes 0000000a.
                for (int i = 3; i >= 0; --i) {
                    const unsigned char b = static_cast<unsigned char>(data[std::size_t(i)]);
                    out.push_back(kDigits[b >> 4]);
                    out.push_back(kDigits[b & 0xF]);
                }
            } else {
                std::string prefix;
                if (value.Type == kRegBinary) {
                    prefix = "hex:";
                } else {
                    constexpr char kDigits[] = "0123456789abcdef";
                    std::string digits;
                    std::uint32_t type = value.Type;
                    // Runs at least once, so that type 0 gives "hex(0):" and not empty brackets.
                    do {
                        digits.insert(digits.begin(), kDigits[type & 0xF]);
                        type >>= 4;
                    } while (type != 0);
                    prefix = "hex(" + digits + "):";
                }
                const bool text = value.Type == kRegSz || value.Type == kRegExpandSz;
                // The name is already out: move it into the prefix so that
                // the wrapping counts the whole line.
                prefix.insert(0, out, lineStart, std::string::npos);
                out.resize(lineStart);
                AppendHex(out, prefix, text ? Utf16Of(data) : std::string(data));
            }
            out.append("\r\n");
        }
    }
    out.append("\r\n");
    return out;
}

} // namespace RegistryFile
