#include "quirofone/dsp/dtmf_detector.h"

#include "quirofone/dsp/level.h"
#include "quirofone/dsp/tones.h"

#include <algorithm>
#include <cmath>

namespace quirofone::dsp {

namespace {
constexpr int kHalf = 51;
// Share of the window's energy the two tones must hold: ~1 for a clean digit, still above 0.9
// at 15 dB signal to noise, while a window only partly filled by a tone falls short, which
// keeps 20 ms tones from counting.
constexpr float kMinToneShare = 0.75f;
// A tone's second harmonic must stay this far below it.
constexpr float kHarmonicRatio = 0.1f; // 10 dB
// Tones further off than this turn too far between the window's halves. Receivers must take
// 1.5 % and refuse 3.5 %.
constexpr double kMaxOffset = 0.025;
constexpr int kOnWindows = 4;
// Ends after about 30 ms without the digit: a 10 ms drop-out does not split a digit, a 40 ms
// pause does.
constexpr int kOffWindows = 5;

} // namespace

DtmfDetector::DtmfDetector(const DigitDetectorSettings& settings) {
    std::array<double, 8> hz{};
    std::copy(kDtmfRowHz.begin(), kDtmfRowHz.end(), hz.begin());
    std::copy(kDtmfColumnHz.begin(), kDtmfColumnHz.end(), hz.begin() + 4);
    bank_.configure(hz, kHalf);
    for (int k = 0; k < 8; ++k)
        phaseLimit_[k] = detail::ToneBank::phaseCosLimit(hz[k], kHalf, kMaxOffset);
    timer_.configure(kOnWindows, kOffWindows);
    setSettings(settings);
}

void DtmfDetector::setSettings(const DigitDetectorSettings& settings) {
    settings_ = settings;
    limits_ = ToneLimits::from(settings);
    bank_.setMinPower(limits_.minPower);
}

char DtmfDetector::classify(const detail::ToneBank::Window& w) const {
    const auto& p = w.power;
    const int r = static_cast<int>(std::max_element(p.begin(), p.begin() + 4) - p.begin());
    const int c = static_cast<int>(std::max_element(p.begin() + 4, p.end()) - p.begin());
    const float row = p[r], col = p[c];
    if (!limits_.levelsPass(row, col))
        return '\0';
    if (row + col < kMinToneShare * w.meanSquare)
        return '\0';
    if (w.phaseCos[r] < phaseLimit_[r] || w.phaseCos[c] < phaseLimit_[c])
        return '\0';
    if (limits_.margin > 0.0f) {
        for (int k = 0; k < 8; ++k) {
            if (k == r || k == c)
                continue;
            if ((k < 4 ? row : col) < p[k] * limits_.margin)
                return '\0';
        }
    }
    const char key = kDtmfKeys[r][c - 4];
    // Only the column tone's: a row tone's harmonic falls among the columns, where the column
    // tone itself would leak into the check. It costs a pass over the window, so it is made on
    // the window that would turn the digit on.
    if (timer_.wouldStart(key) &&
        detail::ToneBank::powerAt(w, 2.0 * kDtmfColumnHz[c - 4]) > kHarmonicRatio * col)
        return '\0';
    return key;
}

} // namespace quirofone::dsp
