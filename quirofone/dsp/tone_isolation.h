#pragma once

// Whether the two tones of a digit are alone on the line.
//
// Speech and music put two of their partials on a digit's frequencies now and then, but they
// carry others with them: a bass, a third voice, a harmonic. Noise spreads its power over the
// whole band instead. So the spectrum of the last 256 samples (32 ms, Periodogram) may show
// no peak that comes within kNearDb of the weaker tone while standing kAboveFloorDb above the
// spectrum's floor (the median of its bins): white noise at any level passes, a partial does
// not. Noise whose power lies at one end of the band (a line's rumble) stands higher there than
// the median, and its strongest bins come near the tones now and then, but only just: a peak
// kClearDb past both limits is a partial, one nearer them is doubtful. Peaks on the detector's
// other tones are left to its margin, the operator's "twist 2".

#include "quirofone/dsp/periodogram.h"

#include <cstdint>
#include <span>

namespace quirofone::dsp::detail {

class ToneIsolation {
public:
    static constexpr int kSamples = Periodogram::kSize;
    static constexpr double kNearDb = 10.0;
    // A peak of white noise stands this far above the median of 256-point bins about once in a
    // hundred million bins; of pink noise, once in thousands of checks.
    static constexpr double kAboveFloorDb = 18.0;

    static constexpr double kClearDb = 3.0;

    enum class Verdict : std::uint8_t {
        Alone,       // nothing but the tones stands out
        Doubtful,    // a peak stands out, but only just
        Accompanied, // a partial stands out clearly
    };

    // A window whose energy beyond the two tones is under this share of the weaker tone cannot
    // hold a peak near it: its spectrum need not be looked at.
    static float nearShare();
    // Whether anything but the tones hz[a] and hz[b] (each within 2 % of its frequency) stands
    // out of x's spectrum, the rest of the tones in hz aside.
    static Verdict judge(std::span<const float, kSamples> x, std::span<const double> hz, int a,
                         int b);
};

} // namespace quirofone::dsp::detail
