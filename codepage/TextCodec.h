#pragma once

#include <QString>
#include <string>
#include <string_view>

// The one conversion between wire bytes and widget text. Windows-1252, with
// the five bytes that code page leaves undefined mapped to the C1 controls
// of the same value, so that all 256 byte values survive a round trip.
// Characters outside the code page become '?' on the way out.
namespace TextCodec {

QString FromBytes(std::string_view bytes);
// The same, appended to text: a caller that reuses its string allocates
// nothing once its capacity suffices.
void AppendFromBytes(QString& text, std::string_view bytes);
std::string ToBytes(const QString& text);
// Text the user typed, for the wire: composed first (Unicode NFC), so that
// a letter typed with a combining accent goes out as the one character the
// code page has. replaced tells whether a character still had to become
// '?'.
std::string ComposedToBytes(const QString& text, bool& replaced);
// The byte of one character, or -1 for a character outside the code page.
int ByteOf(char32_t c);

} // namespace TextCodec
