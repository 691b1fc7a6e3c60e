#pragma once

#include <cstdint>

// The colours a chat-log line's message can have; the prefix is always
// black. A line's record keeps the value in one byte. The values on screen
// are in LineColors.h, beside the view that draws them.
enum class TLineColor : std::uint8_t { Black, Olive, Green, Grey, Red, Navy };

inline constexpr int kLineColorCount = int(TLineColor::Navy) + 1;
