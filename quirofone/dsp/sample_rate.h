#pragma once

// The line's sampling rate. Every sample count and sample time in the project is at this rate.

#include <cstdint>
#include <limits>

namespace quirofone::dsp {

inline constexpr int kSampleRate = 8000;

// Samples in `ms` milliseconds: none for a time that is not positive; a time whose count does
// not fit gives the largest count.
constexpr std::uint64_t samplesFromMs(std::int64_t ms) {
    constexpr std::int64_t kPerMs = kSampleRate / 1000;
    if (ms <= 0)
        return 0;
    if (ms > std::numeric_limits<std::int64_t>::max() / kPerMs)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms * kPerMs);
}

} // namespace quirofone::dsp
