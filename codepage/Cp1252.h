#pragma once

#include <optional>

// Windows-1252 as Windows converts it: the five bytes the code page leaves
// undefined map to the C1 controls of the same value, so every byte has a
// UTF-16 unit and back. Plain C++, for the chat's wire text and for the
// settings alike.
namespace Cp1252 {

// 0x80 to 0x9F; the rest of the code page is Latin-1.
inline constexpr char16_t kHighUnits[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

// Inline: the chat log decodes every byte it shows through it.
constexpr char16_t ToUnit(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighUnits[byte - 0x80] : char16_t(byte);
}

// The byte of a UTF-16 unit or code point, or nothing when the code page
// lacks it.
std::optional<unsigned char> FromUnit(char32_t unit);

} // namespace Cp1252
