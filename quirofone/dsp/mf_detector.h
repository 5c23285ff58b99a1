#pragma once

// Two-of-six MF digit detector (see tones.h for the frequency sets and the digit map).
//
// DFTs at the six tones over windows of about two periods of the set's tone spacing (134 samples
// for R2's 120 Hz, 80 for R1's 200 Hz), sliding by half a window. A window holds a digit when
// the two strongest tones are each at least minLevelDbm0, their twist is within twist1 (lower
// tone louder) / reverseTwistDb(twist1) (higher tone louder), with marginDb > 0 each exceeds the
// four others by that margin, the two hold at least 65 % of the window's energy (talk-off guard,
// always on), and each is within 2.5 % of its frequency. A digit is reported after about 30 ms of
// steady decisions.

#include "quirofone/dsp/digit_detector.h"
#include "quirofone/dsp/tones.h"

namespace quirofone::dsp {

struct MfDetectorSettings : DigitDetectorSettings {
    MfFrequencies frequencies = MfFrequencies::r2Forward();
};

// reset(), feed(), poll(), current() and sampleTime() are ToneDigitDetector's.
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
    char classify(const detail::ToneBank::Window& w) const;

    MfDetectorSettings settings_;
    std::array<float, 6> phaseLimit_{};
    ToneLimits limits_;
};

} // namespace quirofone::dsp
