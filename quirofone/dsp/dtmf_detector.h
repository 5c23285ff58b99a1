#pragma once

// DTMF digit detector.
//
// DFTs at the eight tones over 102-sample windows (12.75 ms) that slide by 51 samples. The
// strongest row tone and the strongest column tone of a window make its pair, which goes
// through the checks every digit detector makes (ToneDigitDetector::judge()): a threshold on
// the two together, twist, margin within each group, their share of the window's energy, each
// near its frequency (1.5 % off must be taken, in noise too, and 3.5 % refused; a clean tone
// 1.8 % off already is), and a start out of a quieter line (or right after another digit) with
// nothing else in the spectrum near them.
// A digit is reported once it held for four windows in a row (tone of about 30 ms or more, so
// 40 ms digits are taken and 20 ms ones are not), and ends after five windows without it (so a
// 10 ms drop-out does not split a digit and a 40 ms pause does).

#include "quirofone/dsp/digit_detector.h"

namespace quirofone::dsp {

// reset(), feed(), poll(), current(), sampleTime() and settledBefore() are ToneDigitDetector's.
class DtmfDetector : public detail::ToneDigitDetector<DtmfDetector> {
public:
    explicit DtmfDetector(const DigitDetectorSettings& settings = {});
    // Keeps the detector's state.
    void setSettings(const DigitDetectorSettings& settings);
    const DigitDetectorSettings& settings() const { return settings_; }

private:
    friend class detail::ToneDigitDetector<DtmfDetector>;
    // Inlined into the window's judgement, which is instantiated with it: its pair then stays in
    // registers.
    [[gnu::always_inline]] inline detail::TonePair
    leadingPair(const detail::ToneBank::Window& w) const;
    bool marginPasses(const detail::ToneBank::Window& w, const detail::TonePair& pair, float row,
                      float column) const;

    DigitDetectorSettings settings_;
};

extern template class detail::ToneDigitDetector<DtmfDetector>;

} // namespace quirofone::dsp
