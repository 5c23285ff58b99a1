#include "quirofone/dsp/fsk_mark_gate.h"

#include "quirofone/dsp/fsk.h"
#include "quirofone/dsp/level.h"
#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace quirofone::dsp {

namespace {

constexpr double kToneShare = 0.6;

typedef float V4 __attribute__((vector_size(16)));
typedef std::int16_t S4 __attribute__((vector_size(8)));

V4 load(const float* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

FskMarkGate::FskMarkGate(Signalling standard, double minLevelDbm0) {
    const double hz = fskTones(standard).markHz;
    for (int i = 0; i < kBlock; ++i) {
        const double w = 2.0 * std::numbers::pi * hz * i / kSampleRate;
        cos_[i] = static_cast<float>(std::cos(w));
        sin_[i] = static_cast<float>(std::sin(w));
    }
    // A tone of amplitude A sums to A * kBlock / 2 in each of cos and sin together.
    const double a = sineAmplitude(minLevelDbm0) * kBlock / 2.0;
    minTonePower_ = static_cast<float>(a * a);
    reset();
}

void FskMarkGate::reset() {
    pos_ = 0;
    ended_ = false;
    markBlocks_ = 0;
    re_.fill(0);
    im_.fill(0);
    energy_.fill(0);
    sum_.fill(0);
}

std::size_t FskMarkGate::feed(std::span<const std::int16_t> x) {
    const std::size_t n = std::min<std::size_t>(x.size(), static_cast<std::size_t>(kBlock - pos_));
    ended_ = false;
    V4 re = load(re_.data()), im = load(im_.data()), en = load(energy_.data()),
       dc = load(sum_.data());
    std::size_t i = 0;
    // Four samples a step while the block position allows it (blocks start at multiples of 4
    // only when fed so; the rest goes one lane at a time).
    for (; i < n && (pos_ + static_cast<int>(i)) % 4 != 0; ++i) {
        const int u = pos_ + static_cast<int>(i);
        const float v = x[i];
        re[u % 4] += v * cos_[u];
        im[u % 4] += v * sin_[u];
        en[u % 4] += v * v;
        dc[u % 4] += v;
    }
    for (; i + 4 <= n; i += 4) {
        const int u = pos_ + static_cast<int>(i);
        S4 raw;
        std::memcpy(&raw, x.data() + i, sizeof raw);
        const V4 v = __builtin_convertvector(raw, V4);
        re += v * load(cos_.data() + u);
        im += v * load(sin_.data() + u);
        en += v * v;
        dc += v;
    }
    for (; i < n; ++i) {
        const int u = pos_ + static_cast<int>(i);
        const float v = x[i];
        re[u % 4] += v * cos_[u];
        im[u % 4] += v * sin_[u];
        en[u % 4] += v * v;
        dc[u % 4] += v;
    }
    pos_ += static_cast<int>(n);
    if (pos_ < kBlock) {
        std::memcpy(re_.data(), &re, sizeof re);
        std::memcpy(im_.data(), &im, sizeof im);
        std::memcpy(energy_.data(), &en, sizeof en);
        std::memcpy(sum_.data(), &dc, sizeof dc);
        return n;
    }
    const float r = (re[0] + re[1]) + (re[2] + re[3]);
    const float q = (im[0] + im[1]) + (im[2] + im[3]);
    // The block's power less its DC offset (the tone, a whole number of cycles, has none).
    const float sum = (dc[0] + dc[1]) + (dc[2] + dc[3]);
    const float e = (en[0] + en[1]) + (en[2] + en[3]) - sum * sum / kBlock;
    // The tone's power is 2 (r^2 + q^2) / kBlock^2, the block's e / kBlock.
    const float tone = r * r + q * q;
    const bool steady = tone >= minTonePower_ && 2.0f * tone >= kToneShare * e * kBlock;
    markBlocks_ = steady ? markBlocks_ + 1 : 0;
    pos_ = 0;
    ended_ = true;
    re_.fill(0);
    im_.fill(0);
    energy_.fill(0);
    sum_.fill(0);
    return n;
}

} // namespace quirofone::dsp
