#pragma once

// spandsp numbers the R2 signals 11..15 'B'..'F'; ours, and the caller-ID forms, call them
// 'A'..'D' and '#'. The digits 1..9 and 0 are the same on both sides.

#include <string_view>

namespace fidelity {

inline constexpr std::string_view kOurR2 = "ABCD#";
inline constexpr std::string_view kSpandspR2 = "BCDEF";

inline char translate(char c, std::string_view from, std::string_view to) {
    const auto at = from.find(c);
    return at == std::string_view::npos ? c : to[at];
}

inline char toSpandspR2(char ours) {
    return translate(ours, kOurR2, kSpandspR2);
}

inline char fromSpandspR2(char theirs) {
    return translate(theirs, kSpandspR2, kOurR2);
}

} // namespace fidelity
