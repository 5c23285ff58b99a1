#include "quirofone/dsp/mf_detector.h"

#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quirofone::dsp {

MfDetector::MfDetector(const MfDetectorSettings& settings)
    : settings_(settings) {
    configure();
    setSettings(settings);
}

void MfDetector::configure() {
    // A frequency the line cannot carry (none, half the sample rate or more, not a number) is no
    // tone: its slot is left empty, as an unused one.
    std::array<double, 6> hz = settings_.frequencies.hz;
    for (double& f : hz)
        if (!(f > 0 && f < kSampleRate / 2.0))
            f = 0;
    double spacing = 1e9;
    for (std::size_t k = 1; k < hz.size(); ++k)
        if (hz[k] > 0 && hz[k - 1] > 0)
            spacing = std::min(spacing, std::abs(hz[k] - hz[k - 1]));
    // A window of two periods of the spacing puts each neighbour on the second null.
    const int half = std::clamp(static_cast<int>(std::lround(kSampleRate / spacing)), 20,
                                detail::ToneBank::kMaxHalf);
    detail::PairChecks c;
    c.minToneShare = 0.4f;
    // Lower than DTMF's: the longer window finds less of a tone 1 % off (three quarters of it
    // at 1980 Hz), while its 20 ms tones still fill too little of it.
    c.fillShare = 0.65f;
    c.maxOffset = 0.02;
    // Enough windows that a 40 ms tone always makes it and a 20 ms one never does: a 20 ms tone
    // (T samples) fills at most ceil((T - 0.4 N) / H) windows to 70 % (N window, H half).
    const double shortTone = static_cast<double>(samplesFromMs(20));
    c.onWindows = std::max(2, static_cast<int>(std::ceil((shortTone - 0.8 * half) / half)) + 1);
    // Off after about 30 ms without it, as for DTMF.
    c.offWindows = static_cast<int>(std::ceil(static_cast<double>(samplesFromMs(30)) / half));
    configureChecks(hz, half, c);
}

void MfDetector::setSettings(const MfDetectorSettings& settings) {
    const bool newSet = !(settings.frequencies == settings_.frequencies);
    settings_ = settings;
    if (newSet) {
        configure();
        events_.clear();
    }
    setLimits(settings);
}

detail::TonePair MfDetector::leadingPair(const detail::ToneBank::Window& w) const {
    std::array<float, 6> p;
    for (int k = 0; k < 6; ++k)
        p[k] = bank_.rawPower(w, k);
    int a = 0, b = 1;
    if (p[b] > p[a])
        std::swap(a, b);
    for (int k = 2; k < 6; ++k) {
        if (p[k] > p[a]) {
            b = a;
            a = k;
        } else if (p[k] > p[b]) {
            b = k;
        }
    }
    const int lo = std::min(a, b), hi = std::max(a, b);
    return {lo, hi, mfSymbol(lo, hi)};
}

bool MfDetector::marginPasses(const detail::ToneBank::Window& w, const detail::TonePair& pair,
                              float low, float high) const {
    const float weaker = std::min(low, high);
    for (int k = 0; k < 6; ++k)
        if (k != pair.low && k != pair.high && weaker < bank_.power(w, k) * limits_.margin)
            return false;
    return true;
}

// Here, where leadingPair() can be inlined into the window's judgement.
template class detail::ToneDigitDetector<MfDetector>;

} // namespace quirofone::dsp
