#pragma once

#include "EnumTable.h"
#include "NamedColors.h"

#include <QColor>
#include <array>
#include <cstddef>
#include <cstdint>

// The colours a chat-log line's message can have; the prefix is always
// black. A line's record keeps the value in one byte.
enum class TLineColor : std::uint8_t { Black, Olive, Green, Grey, Red, Navy };

struct TLineColorEntry {
    TLineColor Line;
    QColor Value;
};

// The one table of line colours: entry i holds the colour with value i.
inline constexpr std::array kLineColors{
    TLineColorEntry{TLineColor::Black, NamedColors::kBlack},
    TLineColorEntry{TLineColor::Olive, NamedColors::kOlive},
    TLineColorEntry{TLineColor::Green, NamedColors::kGreen},
    TLineColorEntry{TLineColor::Grey, NamedColors::kGrey},
    TLineColorEntry{TLineColor::Red, NamedColors::kRed},
    TLineColorEntry{TLineColor::Navy, NamedColors::kNavy},
};
inline constexpr int kLineColorCount = int(kLineColors.size());

static_assert(IndexedByValue(kLineColors, &TLineColorEntry::Line, TLineColor::Navy));

// The value of a line colour; one outside the table (a damaged byte) is black.
constexpr QColor LineColorValue(TLineColor color) {
    const auto index = std::size_t(color);
    return index < kLineColors.size() ? kLineColors[index].Value : NamedColors::kBlack;
}
