/*
 * Prints to stderr where two event lists part. describeDifference skips the common start, then
 * describe flattens each event and hands its fields to the describeOne overloads. Those are called
 * by qualified name, so a new overload must be declared above describe to be found.
 */
#pragma once

// Events written out for a finding's log: where two runs part, and what each found there.

#include "quirofone/dsp/caller_id.h"
#include "quirofone/dsp/caller_id_receiver.h"

#include <array>
#include <cstdio>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace bina::fuzz {

namespace detail {

inline void describeOne(std::string& o, const quirofone::dsp::CallerId& id) {
    o += "{" + id.number + "|" + id.name + "|" + toString(id.numberAbsence) + "|" +
         toString(id.format) + "}";
}
inline void describeOne(std::string& o, const quirofone::dsp::MessageWaiting& mw) {
    o += std::string("{") + (mw.active ? "on" : "off") + "|" + std::to_string(mw.messages) + "|" +
         mw.number + "}";
}
// Chosen over the general template for byte arrays; events differing only in these bytes print
// alike.
template <std::size_t N> void describeOne(std::string& o, const std::array<std::uint8_t, N>&) {
    o += "[bytes]";
}
// The char test must precede the last branch, where std::to_string would print '5' as 53. Enums
// print by name if they have a toString, otherwise as a number.
template <class T> void describeOne(std::string& o, const T& v) {
    if constexpr (std::is_same_v<T, char>)
        o += v == '\0' ? std::string("-") : std::string(1, v);
    else if constexpr (std::is_same_v<T, bool>)
        o += v ? "true" : "false";
    else if constexpr (std::is_enum_v<T> && requires { toString(v); })
        o += toString(v);
    else if constexpr (std::is_enum_v<T>)
        o += std::to_string(static_cast<int>(v));
    else
        o += std::to_string(v);
}

} // namespace detail

template <class... T> std::string describe(const std::tuple<T...>& event) {
    std::string o;
    // The comma fold visits the fields in order and leaves a space after each.
    std::apply([&](const auto&... v) { ((detail::describeOne(o, v), o += ' '), ...); }, event);
    return o;
}
template <class A, class B> std::string describe(const std::pair<A, B>& event) {
    return describe(std::tuple<A, B>(event.first, event.second));
}

// Writes both lists from the first place they differ on.
template <class Event>
void describeDifference(const std::vector<Event>& a, const char* nameA, const std::vector<Event>& b,
                        const char* nameB) {
    std::size_t i = 0;
    // When one list is the start of the other, this stops at the shorter one's end.
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    std::fprintf(stderr, "%zu events alike, then:\n", i);
    // Shows up to four events from each list. With 3 alike and sizes 5 and 3, only events 3 and 4
    // of the first are printed.
    for (std::size_t k = i; k < i + 4; ++k) {
        if (k < a.size())
            std::fprintf(stderr, "  %s %zu: %s\n", nameA, k, describe(a[k]).c_str());
        if (k < b.size())
            std::fprintf(stderr, "  %s %zu: %s\n", nameB, k, describe(b[k]).c_str());
    }
}

} // namespace bina::fuzz
