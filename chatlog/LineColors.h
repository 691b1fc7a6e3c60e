#pragma once

#include "EnumTable.h"
#include "LineColor.h"
#include "NamedColors.h"

#include <QColor>
#include <array>
#include <cstddef>

struct TLineColorEntry {
    TLineColor Line;
    QColor Value;
};

// The one table of line colours, listed by name and checked against the enum.
inline constexpr std::array kLineColorTable{
    TLineColorEntry{TLineColor::Black, NamedColors::kBlack},
    TLineColorEntry{TLineColor::Olive, NamedColors::kOlive},
    TLineColorEntry{TLineColor::Green, NamedColors::kGreen},
    TLineColorEntry{TLineColor::Grey, NamedColors::kGrey},
    TLineColorEntry{TLineColor::Red, NamedColors::kRed},
    TLineColorEntry{TLineColor::Navy, NamedColors::kNavy},
};
static_assert(IndexedByValue(kLineColorTable, &TLineColorEntry::Line, TLineColor::Navy));
static_assert(kLineColorCount == int(kLineColorTable.size()));

// The same colours as plain values, indexed by a line colour's value: what
// a line's record holds.
inline constexpr std::array<QColor, kLineColorTable.size()> kLineColors = [] {
    std::array<QColor, kLineColorTable.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = kLineColorTable[i].Value;
    return values;
}();

// The value of a line colour; one outside the table (a damaged byte) is black.
constexpr QColor LineColorValue(TLineColor color) {
    const auto index = std::size_t(color);
    return index < kLineColors.size() ? kLineColors[index] : NamedColors::kBlack;
}
