#include "quirofone/dsp/noise_generator.h"

#include "quirofone/dsp/level.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quirofone::dsp {

namespace {

// splitmix64: 64 good bits a step from a plain counter, and the same everywhere.
std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The standard normal quantile of p in (0, 1): Acklam's rational approximation (relative error
// under 1.2e-9, well past a float's), exact to the table's purpose.
double normalQuantile(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                   -2.759285104469687e+02, 1.383577518672690e+02,
                                   -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                   -1.556989798598866e+02, 6.680131188771972e+01,
                                   -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                   -2.400758277161838e+00, -2.549732539343734e+00,
                                   4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                   2.445134137142996e+00, 3.754408661907416e+00};
    constexpr double kLow = 0.02425;
    auto tail = [&](double q) {
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    };
    if (p < kLow)
        return tail(std::sqrt(-2.0 * std::log(p)));
    if (p > 1.0 - kLow)
        return -tail(std::sqrt(-2.0 * std::log(1.0 - p)));
    const double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

// The table: the quantiles at the centres of kTableSize equal slices of probability, scaled to
// a mean square of exactly 1 (the slices' centres leave a little of the tails out), in an order
// shuffled once and for all. Its first run is repeated past its end, so that no run wraps.
std::vector<float> makeTable() {
    constexpr std::size_t n = NoiseGenerator::kTableSize;
    std::vector<double> q(n);
    double square = 0;
    for (std::size_t i = 0; i < n; ++i) {
        q[i] = normalQuantile((static_cast<double>(i) + 0.5) / n);
        square += q[i] * q[i];
    }
    std::uint64_t state = 0x6A09E667F3BCC908ull;
    for (std::size_t i = n - 1; i > 0; --i) {
        const std::uint64_t j = ((splitmix(state) >> 32) * (i + 1)) >> 32;
        std::swap(q[i], q[j]);
    }
    const double scale = 1.0 / std::sqrt(square / n);
    std::vector<float> t(n + NoiseGenerator::kRun);
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<float>(q[i % n] * scale);
    return t;
}

const float* table() {
    static const std::vector<float> t = makeTable();
    return t.data();
}

} // namespace

NoiseGenerator::NoiseGenerator(double levelDbm0, std::uint64_t seed)
    : table_(table())
    , state_(seed * 0x9E3779B97F4A7C15ull + 1)
    , rms_(0) {
    setLevel(levelDbm0);
}

void NoiseGenerator::setLevel(double levelDbm0) {
    // Held where every scaled sample still converts to a 32-bit integer; far past full scale.
    rms_ = static_cast<float>(std::min(rmsAmplitude(levelDbm0), 1e8));
}

// A run is scaled and rounded to the nearest (ties to even), saturating at full scale, and
// written to `to` or, with kMix, added to `over` (saturating) and written to `to`. Bit j of the
// draw's low half is sample j's sign. Both forms below give the same samples; the first works eight
// at a time with SSE2, which every x86-64 has.
template <bool kMix> void NoiseGenerator::makeRun(const std::int16_t* over, std::int16_t* to) {
    static_assert(kRun == 32 && kTableSize <= (std::size_t{1} << 32));
    const std::uint64_t r = splitmix(state_);
    const float* from = table_ + (r >> 32) % kTableSize;
    const auto signs = static_cast<std::uint32_t>(r);
#if defined(__SSE2__)
    const __m128 gain = _mm_set1_ps(rms_);
    const __m128i lane = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    for (std::size_t j = 0; j < kRun; j += 8) {
        const __m128i q =
            _mm_packs_epi32(_mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(from + j), gain)),
                            _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(from + j + 4), gain)));
        // Each lane tests its own bit of this byte of `signs`: all ones where it is set, which
        // negates the lane (saturating, as the scalar form does).
        const __m128i bits = _mm_set1_epi16(static_cast<short>(signs >> j & 0xFF));
        const __m128i flip = _mm_cmpeq_epi16(_mm_and_si128(bits, lane), lane);
        __m128i v = _mm_subs_epi16(_mm_xor_si128(q, flip), flip);
        if constexpr (kMix)
            v = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(over + j)), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + j), v);
    }
#else
    for (std::size_t j = 0; j < kRun; ++j) {
        const long q = std::clamp(std::lrint(from[j] * rms_), -32768L, 32767L);
        const long v = signs >> j & 1 ? std::min(-q, 32767L) : q;
        to[j] = static_cast<std::int16_t>(kMix ? std::clamp(over[j] + v, -32768L, 32767L) : v);
    }
#endif
}

// Whole runs go straight into the samples; a block that ends within a run keeps the rest of
// it for the next.
template <bool kMix>
void NoiseGenerator::play(const std::int16_t* over, std::span<std::int16_t> x) {
    std::size_t i = 0;
    while (i < x.size()) {
        if (played_ == kRun && x.size() - i >= kRun) {
            makeRun<kMix>(over + i, x.data() + i);
            i += kRun;
            continue;
        }
        if (played_ == kRun) {
            makeRun<false>(run_.data(), run_.data());
            played_ = 0;
        }
        const std::size_t n = std::min(kRun - played_, x.size() - i);
        std::int16_t* s = x.data() + i;
        const std::int16_t* o = over + i;
        const std::int16_t* r = run_.data() + played_;
        std::size_t j = 0;
#if defined(__SSE2__)
        if constexpr (kMix)
            for (; j + 8 <= n; j += 8)
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(s + j),
                    _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o + j)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + j))));
#endif
        for (; j < n; ++j)
            s[j] = kMix ? static_cast<std::int16_t>(std::clamp(o[j] + r[j], -32768, 32767)) : r[j];
        played_ += n;
        i += n;
    }
}

void NoiseGenerator::generate(std::span<std::int16_t> out) {
    play<false>(out.data(), out);
}

void NoiseGenerator::add(std::span<std::int16_t> inout) {
    play<true>(inout.data(), inout);
}

void NoiseGenerator::mix(std::span<const std::int16_t> signal, std::span<std::int16_t> out) {
    play<true>(signal.data(), out.first(std::min(signal.size(), out.size())));
}

} // namespace quirofone::dsp
