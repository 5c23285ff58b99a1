/*
 * Table lookups between symbols and tone indexes; kPairs and kMfSymbols share one index, which
 * makes mfPair() and mfSymbol() inverses.
 */
#include "quirofone/dsp/tones.h"

#include <utility>

namespace quirofone::dsp {

std::optional<DtmfKey> dtmfKey(char digit) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (kDtmfKeys[r][c] == digit)
                return DtmfKey{r, c};
    return std::nullopt;
}

namespace {
// R2's signal order: 1 = f0+f1, 2 = f0+f2, 3 = f1+f2, 4 = f0+f3, ... 10 = f3+f4, ... 15 = f4+f5.
constexpr MfPair kPairs[15] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}, {0, 4}, {1, 4},
                               {2, 4}, {3, 4}, {0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}};
} // namespace

std::optional<MfPair> mfPair(char digit) {
    for (int n = 0; n < 15; ++n)
        if (kMfSymbols[n] == digit)
            return kPairs[n];
    return std::nullopt;
}

char mfSymbol(int a, int b) {
    // kPairs holds the lower index first: (4, 1) is looked up as {1, 4}, index 7, giving '8'.
    if (a > b)
        std::swap(a, b);
    for (int n = 0; n < 15; ++n)
        if (kPairs[n].low == a && kPairs[n].high == b)
            return kMfSymbols[n];
    // Equal or out-of-range indexes end here too.
    return '\0';
}

} // namespace quirofone::dsp
