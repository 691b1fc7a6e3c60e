#pragma once

#include "EnumTable.h"
#include "NamedColors.h"

#include <QColor>
#include <QStringView>
#include <array>
#include <cstddef>

// The states the status panel shows, each with its word and its colour.
enum class TStatus { Offline, Login, Online, Pause, Error, Timeout };

struct TStatusLook {
    TStatus State;
    QStringView Word;
    QColor Color;
};

// The one table of status words: entry i shows the state with value i.
inline constexpr std::array kStatusLooks{
    TStatusLook{TStatus::Offline, u"offline", NamedColors::kRed},
    TStatusLook{TStatus::Login, u"Login", NamedColors::kYellow},
    TStatusLook{TStatus::Online, u"online", NamedColors::kLime},
    TStatusLook{TStatus::Pause, u"Pause", NamedColors::kYellow},
    TStatusLook{TStatus::Error, u"Fehler", NamedColors::kRed},
    TStatusLook{TStatus::Timeout, u"Timeout", NamedColors::kRed},
};

static_assert(IndexedByValue(kStatusLooks, &TStatusLook::State, TStatus::Timeout));

constexpr const TStatusLook& StatusLook(TStatus status) {
    return kStatusLooks[std::size_t(status)];
}
