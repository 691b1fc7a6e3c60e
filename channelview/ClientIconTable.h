#pragma once

// The client icons as stored in the resource system: one entry per icon, in
// image-list order (plain, then idle, per client). Shared by the icon
// generator, which writes these files, and by TImageList, which loads them.

#include <array>
#include <string_view>

struct TClientIconEntry {
    std::string_view Name; // the icon name, as in ClientImageNames()
    std::string_view File; // file name below resources/icons/
};

inline constexpr std::array<TClientIconEntry, 22> kClientIconTable{{
    {"Default", "00-default.png"}, {"Default_timeout", "01-default-idle.png"},
    {"[CHAT]", "02-chat.png"},     {"[CHAT]_timeout", "03-chat-idle.png"},
    {"[DRTL]", "04-drtl.png"},     {"[DRTL]_timeout", "05-drtl-idle.png"},
    {"[D2DV]", "06-d2dv.png"},     {"[D2DV]_timeout", "07-d2dv-idle.png"},
    {"[D2XP]", "08-d2xp.png"},     {"[D2XP]_timeout", "09-d2xp-idle.png"},
    {"[STAR]", "10-star.png"},     {"[STAR]_timeout", "11-star-idle.png"},
    {"[SEXP]", "12-sexp.png"},     {"[SEXP]_timeout", "13-sexp-idle.png"},
    {"[SSHR]", "14-sshr.png"},     {"[SSHR]_timeout", "15-sshr-idle.png"},
    {"[W2BN]", "16-w2bn.png"},     {"[W2BN]_timeout", "17-w2bn-idle.png"},
    {"[WAR3]", "18-war3.png"},     {"[WAR3]_timeout", "19-war3-idle.png"},
    {"[W3XP]", "20-w3xp.png"},     {"[W3XP]_timeout", "21-w3xp-idle.png"},
}};
