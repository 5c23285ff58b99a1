#include "quirofone/dsp/mf_detector.h"

#include "quirofone/dsp/level.h"
#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <cmath>

namespace quirofone::dsp {

namespace {
constexpr float kMinToneShare = 0.65f;
constexpr double kMaxOffset = 0.025;

} // namespace

MfDetector::MfDetector(const MfDetectorSettings& settings)
    : settings_(settings) {
    configure();
    setSettings(settings);
}

void MfDetector::configure() {
    const auto& hz = settings_.frequencies.hz;
    double spacing = 1e9;
    for (std::size_t k = 1; k < hz.size(); ++k)
        spacing = std::min(spacing, std::abs(hz[k] - hz[k - 1]));
    // A window of two periods of the spacing puts each neighbour on the second null.
    const int half = std::clamp(static_cast<int>(std::lround(kSampleRate / spacing)), 20,
                                detail::ToneBank::kMaxHalf);
    bank_.configure(hz, half);
    for (int k = 0; k < 6; ++k)
        phaseLimit_[k] = detail::ToneBank::phaseCosLimit(hz[k], half, kMaxOffset);
    // Enough windows that a 40 ms tone always makes it and a 20 ms one never does: a 20 ms tone
    // (T samples) fills at most ceil((T - 0.4 N) / H) windows to 70 % (N window, H half).
    const double shortTone = static_cast<double>(samplesFromMs(20));
    const int on = static_cast<int>(std::ceil((shortTone - 0.8 * half) / half)) + 1;
    // Off after about 30 ms without it, as for DTMF.
    const int off = static_cast<int>(std::ceil(static_cast<double>(samplesFromMs(30)) / half));
    timer_.configure(std::max(2, on), off);
}

void MfDetector::setSettings(const MfDetectorSettings& settings) {
    const bool newSet = !(settings.frequencies == settings_.frequencies);
    settings_ = settings;
    if (newSet) {
        configure();
        events_.clear();
    }
    limits_ = ToneLimits::from(settings);
    bank_.setMinPower(limits_.minPower);
}

char MfDetector::classify(const detail::ToneBank::Window& w) const {
    const auto& p = w.power;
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
    const float low = p[lo], high = p[hi];
    if (!limits_.levelsPass(low, high))
        return '\0';
    if (low + high < kMinToneShare * w.meanSquare)
        return '\0';
    if (w.phaseCos[lo] < phaseLimit_[lo] || w.phaseCos[hi] < phaseLimit_[hi])
        return '\0';
    if (limits_.margin > 0.0f) {
        const float weaker = std::min(low, high);
        for (int k = 0; k < 6; ++k)
            if (k != lo && k != hi && weaker < p[k] * limits_.margin)
                return '\0';
    }
    return mfSymbol(lo, hi);
}

} // namespace quirofone::dsp
