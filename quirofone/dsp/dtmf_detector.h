#pragma once

// DTMF digit detector.
//
// DFTs at the eight tones over 102-sample windows (12.75 ms) that slide by 51 samples. A window
// holds a digit when:
//   - the strongest row and the strongest column tone are each at least minLevelDbm0;
//   - the row tone is at most twist1 dB louder than the column tone, and the column tone at most
//     reverseTwistDb(twist1) dB louder than the row tone;
//   - with marginDb > 0, each of the two exceeds the other tones of its group by that margin;
//   - the two tones hold at least 75 % of the window's energy (talk-off guard, always on);
//   - each tone is within 2.5 % of its frequency, judged by how far its phase turns between the
//     window's halves (1.5 % must be taken, 3.5 % refused);
//   - the column tone's second harmonic is weak (speech is rich in harmonics, DTMF is not),
//     checked on the window that would turn the digit on.
// A digit is reported once it held for four windows in a row (tone of about 30 ms or more, so
// 40 ms digits are taken and 20 ms ones are not), and ends after five windows without it (so a
// 10 ms drop-out does not split a digit and a 40 ms pause does).

#include "quirofone/dsp/digit_detector.h"

namespace quirofone::dsp {

// reset(), feed(), poll(), current() and sampleTime() are ToneDigitDetector's.
class DtmfDetector : public detail::ToneDigitDetector<DtmfDetector> {
public:
    explicit DtmfDetector(const DigitDetectorSettings& settings = {});
    // Keeps the detector's state.
    void setSettings(const DigitDetectorSettings& settings);
    const DigitDetectorSettings& settings() const { return settings_; }

private:
    friend class detail::ToneDigitDetector<DtmfDetector>;
    char classify(const detail::ToneBank::Window& w) const;

    DigitDetectorSettings settings_;
    std::array<float, 8> phaseLimit_{};
    ToneLimits limits_;
};

} // namespace quirofone::dsp
