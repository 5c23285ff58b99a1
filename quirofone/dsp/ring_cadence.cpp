/*
 * Answers ring-state queries by arithmetic on the given time alone, so calls may come in any
 * order.
 */
#include "quirofone/dsp/ring_cadence.h"

#include "quirofone/dsp/sample_rate.h"

namespace quirofone::dsp {

RingCadence::RingCadence(std::uint64_t start, int bursts, int onMs, int offMs)
    : start_(start)
    , on_(samplesFromMs(onMs))
    , period_(samplesFromMs(onMs) + samplesFromMs(offMs)) {
    // Otherwise bursts_ stays 0 and end() equals start_, so no query divides by a zero period_.
    if (bursts > 0 && period_ > 0)
        bursts_ = static_cast<std::uint64_t>(bursts);
}

bool RingCadence::ringingAt(std::uint64_t t) const {
    if (t < start_ || t >= end())
        return false;
    return (t - start_) % period_ < on_;
}

std::uint64_t RingCadence::nextChange(std::uint64_t t) const {
    if (bursts_ == 0 || t >= end())
        return kNever;
    if (t < start_)
        return start_;
    // With start 0, on 8000 and period 40000, t = 45000 gives base 40000 and next change 48000.
    const std::uint64_t base = start_ + (t - start_) / period_ * period_;
    return t < base + on_ ? base + on_ : base + period_;
}

} // namespace quirofone::dsp
