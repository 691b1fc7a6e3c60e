/*
 * Turns a character into its Windows-1252 byte by searching the table that ToUnit reads.
 */
#include "Cp1252.h"

#include <cstddef>
#include <iterator>

namespace Cp1252 {

std::optional<unsigned char> FromUnit(char32_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<unsigned char>(unit);
    // U+20AC at index 0 gives 0x80; U+0085 is absent and gives nothing.
    for (std::size_t i = 0; i < std::size(kHighUnits); ++i) {
        if (kHighUnits[i] == unit)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

} // namespace Cp1252
