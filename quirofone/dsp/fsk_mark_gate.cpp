#include "quirofone/dsp/fsk_mark_gate.h"

#include "quirofone/dsp/fsk.h"
#include "quirofone/dsp/level.h"
#include "quirofone/dsp/sample_rate.h"

#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quirofone::dsp {

namespace {

constexpr double kToneShare = 0.6;
// The tables' fixed point: a block's products with it, eight samples a step for ten steps, stay
// within a 32-bit lane (10 * 2 * 32768 * 2048 < 2^31).
constexpr int kQ = 11;
constexpr double kUnit = 1 << kQ;

} // namespace

const FskMarkGate::Tables& FskMarkGate::tables() {
    static const Tables tables = [] {
        Tables t;
        const Signalling modems[] = {Signalling::Bell202, Signalling::V23};
        for (int m = 0; m < 2; ++m) {
            const double hz = fskTones(modems[m]).markHz;
            for (int i = 0; i < kBlock; ++i) {
                const double w = 2.0 * std::numbers::pi * hz * i / kSampleRate;
                t.rows[2 * m][i] = static_cast<std::int16_t>(std::lround(kUnit * std::cos(w)));
                t.rows[2 * m + 1][i] = static_cast<std::int16_t>(std::lround(kUnit * std::sin(w)));
            }
        }
        return t;
    }();
    return tables;
}

FskMarkGate::FskMarkGate(double minLevelDbm0)
    : tables_(&tables()) {
    // A tone of amplitude A sums to A * kBlock / 2 in each of cos and sin together.
    const double a = sineAmplitude(minLevelDbm0) * kBlock / 2.0 * kUnit;
    minTone_ = a * a;
    reset();
}

void FskMarkGate::reset() {
    pos_ = 0;
    ended_ = false;
    markBlocks_ = {};
    time_ = 0;
    tone_ = {};
    sum_ = squares_ = 0;
    kept_.fill(0);
}

void FskMarkGate::keep(std::span<const std::int16_t> x) {
    const std::size_t at = time_ % kRing;
    const std::size_t first = std::min(x.size(), kRing - at);
    std::memcpy(kept_.data() + at, x.data(), first * sizeof x[0]);
    std::memcpy(kept_.data(), x.data() + first, (x.size() - first) * sizeof x[0]);
}

std::size_t FskMarkGate::feed(std::span<const std::int16_t> x) {
    const std::size_t n = std::min<std::size_t>(x.size(), static_cast<std::size_t>(kBlock - pos_));
    ended_ = false;
    keep(x.first(n));
    const auto& rows = tables_->rows;
    const std::int16_t* s = x.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight samples a step; a pair's two squares add up to at most 2^31, which fits 32 unsigned
    // bits, and are gathered into 64-bit lanes.
    {
        const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
        __m128i acc[4] = {zero, zero, zero, zero};
        __m128i dc = zero, squares = zero;
        for (; i + 8 <= n; i += 8) {
            const std::size_t u = static_cast<std::size_t>(pos_) + i;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            for (int k = 0; k < 4; ++k)
                acc[k] = _mm_add_epi32(
                    acc[k], _mm_madd_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                  rows[k].data() + u))));
            dc = _mm_add_epi32(dc, _mm_madd_epi16(v, ones));
            const __m128i p = _mm_madd_epi16(v, v);
            squares = _mm_add_epi64(squares, _mm_unpacklo_epi32(p, zero));
            squares = _mm_add_epi64(squares, _mm_unpackhi_epi32(p, zero));
        }
        alignas(16) std::int32_t lanes[4];
        for (int k = 0; k < 4; ++k) {
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc[k]);
            tone_[k] += std::int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), dc);
        sum_ += std::int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
        alignas(16) std::int64_t wide[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(wide), squares);
        squares_ += wide[0] + wide[1];
    }
#endif
    for (; i < n; ++i) {
        const std::size_t u = static_cast<std::size_t>(pos_) + i;
        const std::int32_t v = s[i];
        for (int k = 0; k < 4; ++k)
            tone_[k] += v * rows[k][u];
        sum_ += v;
        squares_ += v * v;
    }
    pos_ += static_cast<int>(n);
    time_ += n;
    if (pos_ == kBlock)
        endBlock();
    return n;
}

void FskMarkGate::endBlock() {
    // The block's power less its DC offset (a tone of whole cycles has none), times kBlock.
    const double sum = static_cast<double>(sum_);
    const double e = static_cast<double>(squares_) - sum * sum / kBlock;
    for (int m = 0; m < 2; ++m) {
        const double r = static_cast<double>(tone_[2 * m]),
                     q = static_cast<double>(tone_[2 * m + 1]);
        // The tone's power is 2 (r^2 + q^2) / (kBlock kUnit)^2, the block's e / kBlock.
        const double tone = r * r + q * q;
        const bool steady =
            tone >= minTone_ && 2.0 * tone >= kToneShare * e * kBlock * kUnit * kUnit;
        markBlocks_[m] = steady ? markBlocks_[m] + 1 : 0;
    }
    pos_ = 0;
    ended_ = true;
    tone_ = {};
    sum_ = squares_ = 0;
}

} // namespace quirofone::dsp
