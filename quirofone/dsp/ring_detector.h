#pragma once

// Ring detector on the line's ring state (not audio): one event per ring burst. A change of state
// counts only once it held for the debounce time, so contact bounce and short drop-outs within
// a burst give no extra rings, and bursts shorter than it give none.

#include "quirofone/dsp/sample_rate.h"

#include <cstdint>
#include <optional>

namespace quirofone::dsp {

class RingDetector {
public:
    explicit RingDetector(std::uint64_t debounceSamples = samplesFromMs(100))
        : debounce_(debounceSamples) {}
    void setDebounce(std::uint64_t samples) { debounce_ = samples; }
    void reset() { *this = RingDetector(debounce_); }

    // The raw ring state from sample time `now` on.
    void setState(bool ringing, std::uint64_t now) {
        if (ringing != raw_) {
            raw_ = ringing;
            changedAt_ = now;
        }
    }
    // Time has moved on to `now`: returns the start time of a ring burst that has just been
    // confirmed.
    std::optional<std::uint64_t> advance(std::uint64_t now) {
        if (raw_ == ringing_ || now < changedAt_ + debounce_)
            return std::nullopt;
        ringing_ = raw_;
        if (!ringing_)
            return std::nullopt;
        ++count_;
        return changedAt_;
    }
    bool ringing() const { return ringing_; }
    int count() const { return count_; }

private:
    std::uint64_t debounce_;
    bool raw_ = false, ringing_ = false;
    std::uint64_t changedAt_ = 0;
    int count_ = 0;
};

} // namespace quirofone::dsp
