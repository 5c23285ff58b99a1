#pragma once

// Two-of-six MF digit detector (see tones.h for the frequency sets and the digit map).
//
// DFTs at the six tones over windows of about two periods of the set's tone spacing (134 samples
// for R2's 120 Hz, 80 for R1's 200 Hz), sliding by half a window. The two strongest tones of a
// window make its pair, which goes through the checks every digit detector makes
// (ToneDigitDetector::judge()); with marginDb > 0 each must exceed the four others by it. A
// digit is reported after about 30 ms of steady decisions.

#include "quirofone/dsp/digit_detector.h"
#include "quirofone/dsp/tones.h"

namespace quirofone::dsp {

struct MfDetectorSettings : DigitDetectorSettings {
    MfFrequencies frequencies = MfFrequencies::r2Forward();
};

// reset(), feed(), poll(), current(), sampleTime() and settledBefore() are ToneDigitDetector's.
class MfDetector : public detail::ToneDigitDetector<MfDetector> {
public:
    explicit MfDetector(const MfDetectorSettings& settings = {});
    // Keeps the detector's state unless the frequency set changes.
    void setSettings(const MfDetectorSettings& settings);
    const MfDetectorSettings& settings() const { return settings_; }
    int windowLength() const { return 2 * bank_.half(); }

private:
    friend class detail::ToneDigitDetector<MfDetector>;
    void configure();
    // Inlined into the window's judgement, which is instantiated with it: its pair then stays in
    // registers.
    [[gnu::always_inline]] inline detail::TonePair
    leadingPair(const detail::ToneBank::Window& w) const;
    bool marginPasses(const detail::ToneBank::Window& w, const detail::TonePair& pair, float low,
                      float high) const;

    MfDetectorSettings settings_;
};

extern template class detail::ToneDigitDetector<MfDetector>;

} // namespace quirofone::dsp
