#include "quirofone/dsp/dtmf_detector.h"

#include "quirofone/dsp/tones.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quirofone::dsp {

namespace {

constexpr int kHalf = 51;

detail::PairChecks checks() {
    detail::PairChecks c;
    // Low enough that digits at 3 dB S/N pass (the tones hold two thirds of the energy): the
    // other checks keep speech, music and noise out.
    c.minToneShare = 0.4f;
    // A window a tone fills only partly, in noise or on a quiet line, falls short of this:
    // 20 ms tones make no four windows in a row, 40 ms ones do.
    c.fillShare = 0.75f;
    // Receivers must take 1.5 % and refuse 3.5 %.
    c.maxOffset = 0.02;
    c.onWindows = 4;
    // Ends after about 30 ms without the digit: a 10 ms drop-out does not split a digit, a 40 ms
    // pause does.
    c.offWindows = 5;
    return c;
}

} // namespace

DtmfDetector::DtmfDetector(const DigitDetectorSettings& settings) {
    std::array<double, 8> hz{};
    std::copy(kDtmfRowHz.begin(), kDtmfRowHz.end(), hz.begin());
    std::copy(kDtmfColumnHz.begin(), kDtmfColumnHz.end(), hz.begin() + 4);
    configureChecks(hz, kHalf, checks());
    setSettings(settings);
}

void DtmfDetector::setSettings(const DigitDetectorSettings& settings) {
    settings_ = settings;
    setLimits(settings);
}

detail::TonePair DtmfDetector::leadingPair(const detail::ToneBank::Window& w) const {
    // Without branches: on a line that carries no digit the leading tones change at random. The
    // lowest tone of a group's loudest leads it, as when they are compared one after another.
    const float* raw = &w.raw[0];
#if defined(__SSE2__)
    const auto lead = [](__m128 p) {
        __m128 top = _mm_max_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
        top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(1, 0, 3, 2)));
        // Powers are sums of squares, never NaN: one lane at least holds the top.
        return __builtin_ctz(static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(p, top))));
    };
    const int row = lead(_mm_loadu_ps(raw)), column = 4 + lead(_mm_loadu_ps(raw + 4));
#else
    int row = 0, column = 4;
    for (int k = 1; k < 4; ++k) {
        row = raw[k] > raw[row] ? k : row;
        column = raw[4 + k] > raw[column] ? 4 + k : column;
    }
#endif
    return {row, column, kDtmfKeys[row][column - 4]};
}

bool DtmfDetector::marginPasses(const detail::ToneBank::Window& w, const detail::TonePair& pair,
                                float row, float column) const {
    for (int k = 0; k < 8; ++k) {
        if (k == pair.low || k == pair.high)
            continue;
        if ((k < 4 ? row : column) < bank_.power(w, k) * limits_.margin)
            return false;
    }
    return true;
}

// Here, where leadingPair() can be inlined into the window's judgement.
template class detail::ToneDigitDetector<DtmfDetector>;

} // namespace quirofone::dsp
