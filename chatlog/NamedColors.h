#pragma once

#include <QColor>

// The window's named colours, by their red-green-blue values. Every control
// and every text colour of the window is one of these. A namespace of their
// own, so that the headers that use them put no short names into every file.
namespace NamedColors {

inline constexpr QColor kBlack(0x00, 0x00, 0x00);
inline constexpr QColor kGreen(0x00, 0x80, 0x00);
inline constexpr QColor kOlive(0x80, 0x80, 0x00);
inline constexpr QColor kNavy(0x00, 0x00, 0x80);
inline constexpr QColor kGrey(0x80, 0x80, 0x80);
inline constexpr QColor kSilver(0xC0, 0xC0, 0xC0);
inline constexpr QColor kRed(0xFF, 0x00, 0x00);
inline constexpr QColor kLime(0x00, 0xFF, 0x00);
inline constexpr QColor kYellow(0xFF, 0xFF, 0x00);
inline constexpr QColor kWhite(0xFF, 0xFF, 0xFF);

} // namespace NamedColors
