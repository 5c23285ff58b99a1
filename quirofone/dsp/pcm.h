#pragma once

// Rounding a computed sample to 16-bit linear PCM, saturating at full scale.
//
// The value is clamped, moved above zero and truncated, so that the conversion is one integer
// conversion the compiler inlines (and vectorises in loops) instead of a call to lround. Halves
// round up; a generated signal rarely lands on one.

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quirofone::dsp {

inline std::int16_t toPcm16(double v) {
    v = std::min(std::max(v, -32768.0), 32767.0);
    return static_cast<std::int16_t>(static_cast<int>(v + 32768.5) - 32768);
}

inline std::int16_t toPcm16(float v) {
    v = std::min(std::max(v, -32768.0f), 32767.0f);
    return static_cast<std::int16_t>(static_cast<int>(v + 32768.5f) - 32768);
}

// Eight at once, each as toPcm16(double) rounds it; with SSE2 (every x86-64) two at a time.
inline void toPcm16x8(const double* v, std::int16_t* out) {
#if defined(__SSE2__)
    const __m128d low = _mm_set1_pd(-32768.0), high = _mm_set1_pd(32767.0);
    const __m128d up = _mm_set1_pd(32768.5);
    auto two = [&](int k) {
        const __m128d c = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(v + k), low), high);
        return _mm_cvttpd_epi32(_mm_add_pd(c, up)); // in the low half
    };
    const __m128i a = _mm_unpacklo_epi64(two(0), two(2));
    const __m128i b = _mm_unpacklo_epi64(two(4), two(6));
    const __m128i bias = _mm_set1_epi32(32768);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias)));
#else
    for (int k = 0; k < 8; ++k)
        out[k] = toPcm16(v[k]);
#endif
}

} // namespace quirofone::dsp
