#pragma once

// Power spectrum of a short stretch of line audio: 256 samples (32 ms) through a Hann window,
// by a real FFT, for checks that need the whole band rather than a few tones.

#include "quirofone/dsp/sample_rate.h"

#include <span>

namespace quirofone::dsp::detail {

class Periodogram {
public:
    static constexpr int kSize = 256;
    static constexpr int kBins = kSize / 2 + 1; // 0 Hz to half the line rate
    static constexpr double kBinHz = static_cast<double>(kSampleRate) / kSize;

    // |X[k]|^2 of x through the window, in the units of x squared; nothing is allocated.
    static void compute(std::span<const float, kSize> x, std::span<float, kBins> power);
};

} // namespace quirofone::dsp::detail
