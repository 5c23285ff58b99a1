#include "quirofone/dsp/silence_detector.h"

#include "quirofone/dsp/level.h"
#include "quirofone/dsp/sample_rate.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quirofone::dsp {

// Counted in 64 bits: the sample count of a hold time past 268,435,455 ms does not fit an int,
// while its count of 10 ms blocks always does.
int SilenceDetector::holdBlocks(int ms) {
    return static_cast<int>(std::max<std::uint64_t>(1, (samplesFromMs(ms) + kBlock - 1) / kBlock));
}

namespace {

// In integers, exact as the double it goes into, and free of its serial adds. With SSE2 (every
// x86-64), eight samples at a time: a pair's two squares add up to at most 2^31, which fits 32
// unsigned bits, and pairs are gathered into 64-bit lanes.
std::int64_t sumOfSquares(const std::int16_t* x, std::size_t n) {
    std::size_t j = 0;
    std::int64_t s = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (; j + 8 <= n; j += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j));
        const __m128i pairs = _mm_madd_epi16(v, v);
        acc = _mm_add_epi64(acc, _mm_unpacklo_epi32(pairs, zero));
        acc = _mm_add_epi64(acc, _mm_unpackhi_epi32(pairs, zero));
    }
    std::int64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
    s = lanes[0] + lanes[1];
#endif
    for (; j < n; ++j) {
        const std::int32_t v = x[j];
        s += v * v;
    }
    return s;
}

} // namespace

SilenceDetector::SilenceDetector(const SilenceSettings& settings) {
    setSettings(settings);
}

void SilenceDetector::setSettings(const SilenceSettings& settings) {
    settings_ = settings;
    threshold_ = dbm0ToMeanSquare(settings.thresholdDbm0) * kBlock;
    onBlocks_ = holdBlocks(settings.onMs);
    offBlocks_ = holdBlocks(settings.offMs);
}

void SilenceDetector::reset() {
    sum_ = 0;
    n_ = 0;
    silent_ = false;
    run_ = 0;
    runStart_ = time_ = 0;
    events_.clear();
}

void SilenceDetector::feed(std::span<const std::int16_t> samples) {
    for (std::size_t i = 0; i < samples.size();) {
        const std::size_t take = std::min<std::size_t>(samples.size() - i, kBlock - n_);
        sum_ += static_cast<double>(sumOfSquares(samples.data() + i, take));
        n_ += static_cast<int>(take);
        time_ += take;
        i += take;
        if (n_ == kBlock)
            block();
    }
}

void SilenceDetector::block() {
    const bool quiet = sum_ < threshold_;
    const std::uint64_t start = time_ - kBlock;
    sum_ = 0;
    n_ = 0;
    if (quiet == silent_) {
        run_ = 0;
        return;
    }
    if (run_++ == 0)
        runStart_ = start;
    if (run_ >= (silent_ ? offBlocks_ : onBlocks_)) {
        silent_ = quiet;
        run_ = 0;
        events_.push({silent_, runStart_});
    }
}

} // namespace quirofone::dsp
