#include "quirofone/dsp/tones.h"

namespace quirofone::dsp {

std::optional<DtmfKey> dtmfKey(char digit) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (kDtmfKeys[r][c] == digit)
                return DtmfKey{r, c};
    return std::nullopt;
}

namespace {
constexpr int kWeights[6] = {0, 1, 2, 4, 7, 11};
}

std::optional<MfPair> mfPair(char digit) {
    for (int n = 1; n <= 15; ++n) {
        if (kMfSymbols[n - 1] != digit)
            continue;
        for (int a = 0; a < 6; ++a)
            for (int b = a + 1; b < 6; ++b)
                if (kWeights[a] + kWeights[b] == n)
                    return MfPair{a, b};
    }
    return std::nullopt;
}

char mfSymbol(int a, int b) {
    if (a < 0 || b < 0 || a > 5 || b > 5 || a == b)
        return '\0';
    // The weights 0,1,2,4,7,11 give every pair a distinct sum in 1..15.
    return kMfSymbols[kWeights[a] + kWeights[b] - 1];
}

} // namespace quirofone::dsp
