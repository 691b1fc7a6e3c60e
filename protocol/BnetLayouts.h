#pragma once

// The messages' data read by name: a handler asks for the name or the text
// of its message, never for a field by its position. The layout of each
// message is written once, above its row in BnetMessages.def; each reader
// here names the codes it serves. Each reads the fields of the data as
// TFields cut them, except the text of a talk or whisper line, which is cut
// from the data itself. Servers do send short lines (a join without its
// client tag, a talk line without a name): a field the line lacks reads as
// empty, so such a line is handled like any other.

#include "TFields.h"

#include <cstddef>
#include <string_view>

namespace Bnet {

// A field by its place, empty where the line has none: for the layouts
// below only.
inline std::string_view FieldAt(const TFields& fields, std::size_t index) {
    return index < fields.size() ? fields[index] : std::string_view{};
}

// Every message: its first field, the keyword ("TALK", "JOIN", ...).
inline std::string_view Keyword(const TFields& fields) {
    return FieldAt(fields, 0);
}

// 1001 to 1005, 1010, 1023: the member the message is about.
inline std::string_view UserName(const TFields& fields) {
    return FieldAt(fields, 1);
}
// 1001, 1002: the client the member uses.
inline std::string_view ClientTag(const TFields& fields) {
    return FieldAt(fields, 3);
}

// 1005: the text, inner double quotes and all.
// It is cut by lengths alone: the data without "TALK <name> 0010 \"" and
// without its last character, so it relies on the server's four-character
// flags field; a field of another length shifts it.
std::string_view TalkText(std::string_view data, const TFields& fields);
// 1004, 1010: the same cut.
std::string_view WhisperText(std::string_view data, const TFields& fields);
// 1023: the text, as the field rule gives it.
inline std::string_view EmoteText(const TFields& fields) {
    return FieldAt(fields, 3);
}

// 1007: the channel entered.
inline std::string_view ChannelName(const TFields& fields) {
    return FieldAt(fields, 1);
}

// 1018, 1019: the text.
inline std::string_view QuotedText(const TFields& fields) {
    return FieldAt(fields, 1);
}

} // namespace Bnet
