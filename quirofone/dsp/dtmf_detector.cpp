#include "quirofone/dsp/dtmf_detector.h"

#include "quirofone/dsp/tones.h"

#include <algorithm>

namespace quirofone::dsp {

namespace {

constexpr int kHalf = 51;

detail::PairChecks checks() {
    detail::PairChecks c;
    // Low enough that digits at 3 dB S/N pass (the tones hold two thirds of the energy): the
    // other checks keep speech, music and noise out.
    c.minToneShare = 0.4f;
    // A window a tone fills only partly, in noise or on a quiet line, falls short of this:
    // 20 ms tones make no four windows in a row, 40 ms ones do.
    c.fillShare = 0.75f;
    // Receivers must take 1.5 % and refuse 3.5 %.
    c.maxOffset = 0.02;
    c.onWindows = 4;
    // Ends after about 30 ms without the digit: a 10 ms drop-out does not split a digit, a 40 ms
    // pause does.
    c.offWindows = 5;
    return c;
}

} // namespace

DtmfDetector::DtmfDetector(const DigitDetectorSettings& settings) {
    std::array<double, 8> hz{};
    std::copy(kDtmfRowHz.begin(), kDtmfRowHz.end(), hz.begin());
    std::copy(kDtmfColumnHz.begin(), kDtmfColumnHz.end(), hz.begin() + 4);
    configureChecks(hz, kHalf, checks());
    setSettings(settings);
}

void DtmfDetector::setSettings(const DigitDetectorSettings& settings) {
    settings_ = settings;
    setLimits(settings);
}

detail::TonePair DtmfDetector::leadingPair(const detail::ToneBank::Window& w) const {
    detail::TonePair pair{0, 4, '\0'};
    float row = bank_.rawPower(w, 0), column = bank_.rawPower(w, 4);
    for (int k = 1; k < 4; ++k) {
        if (const float p = bank_.rawPower(w, k); p > row) {
            row = p;
            pair.low = k;
        }
        if (const float p = bank_.rawPower(w, 4 + k); p > column) {
            column = p;
            pair.high = 4 + k;
        }
    }
    pair.symbol = kDtmfKeys[pair.low][pair.high - 4];
    return pair;
}

bool DtmfDetector::marginPasses(const detail::ToneBank::Window& w, const detail::TonePair& pair,
                                float row, float column) const {
    for (int k = 0; k < 8; ++k) {
        if (k == pair.low || k == pair.high)
            continue;
        if ((k < 4 ? row : column) < bank_.power(w, k) * limits_.margin)
            return false;
    }
    return true;
}

} // namespace quirofone::dsp
