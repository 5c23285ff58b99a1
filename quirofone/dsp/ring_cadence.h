#pragma once

// The ring state a line source puts on the line: a number of bursts, on for onMs and then off
// for offMs each (Brazil: 1 s on, 4 s off), from a start time. Times are sample times of the
// source.

#include <cstdint>
#include <limits>

namespace quirofone::dsp {

class RingCadence {
public:
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    RingCadence() = default; // rings never
    // No bursts (and no rings) when bursts, or onMs and offMs together, are not positive.
    RingCadence(std::uint64_t start, int bursts, int onMs, int offMs);

    bool ringingAt(std::uint64_t t) const;
    // The first time after `t` at which the ring state changes, or at which the last burst's
    // pause ends; kNever after that.
    std::uint64_t nextChange(std::uint64_t t) const;
    // The end of the last burst's pause: start + bursts * (on + off).
    std::uint64_t end() const { return start_ + bursts_ * period_; }

private:
    std::uint64_t start_ = 0;
    std::uint64_t bursts_ = 0;
    std::uint64_t on_ = 0;
    std::uint64_t period_ = 0;
};

} // namespace quirofone::dsp
