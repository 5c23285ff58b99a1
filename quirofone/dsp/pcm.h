#pragma once

// Rounding a computed sample to 16-bit linear PCM, saturating at full scale.
//
// The value is clamped, moved above zero and truncated, so that the conversion is one integer
// conversion the compiler inlines (and vectorises in loops) instead of a call to lround. Halves
// round up; a generated signal rarely lands on one.

#include <algorithm>
#include <cstdint>

namespace quirofone::dsp {

inline std::int16_t toPcm16(double v) {
    v = std::min(std::max(v, -32768.0), 32767.0);
    return static_cast<std::int16_t>(static_cast<int>(v + 32768.5) - 32768);
}

inline std::int16_t toPcm16(float v) {
    v = std::min(std::max(v, -32768.0f), 32767.0f);
    return static_cast<std::int16_t>(static_cast<int>(v + 32768.5f) - 32768);
}

} // namespace quirofone::dsp
