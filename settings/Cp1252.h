#pragma once

#include <cstdint>
#include <optional>

// Windows-1252 as Windows converts it: the five bytes the code page leaves
// undefined map to the C1 controls of the same value, so every byte has a
// UTF-16 unit and back.
namespace Cp1252 {

char16_t ToUnit(unsigned char byte);
// The byte of a UTF-16 unit, or nothing when the code page lacks it.
std::optional<unsigned char> FromUnit(char32_t unit);

} // namespace Cp1252
