#pragma once

// 1200 baud FSK for caller ID: Bell 202 (mark 1200 Hz, space 2200 Hz) and V.23 forward channel
// (mark 1300 Hz, space 2100 Hz). Mark is binary 1. A standard is Signalling::Bell202 or
// Signalling::V23; the tone signallings are taken as Bell 202.

#include "quirofone/dsp/phasor.h"
#include "quirofone/dsp/sample_rate.h"
#include "quirofone/dsp/signalling.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quirofone::dsp {

inline constexpr int kFskBaud = 1200;

struct FskTones {
    double markHz;
    double spaceHz;
};
FskTones fskTones(Signalling standard);

// Builds the bit stream of a caller-ID transmission.
struct FskBits {
    std::vector<std::uint8_t> bits;
    void seizure(int n);                         // 0101... starting with 0
    void mark(int n);                            // n ones
    void byte(std::uint8_t b, int stopBits = 1); // start bit, 8 data bits LSB first, stop bits
};

// Phase-continuous FSK modulator. A transmitter's errors can be given: a relative error of
// both tones' frequencies and of the bit rate (e.g. 0.02 for 2 % fast).
class FskModulator {
public:
    FskModulator(Signalling standard, double levelDbm0, double toneOffset = 0.0,
                 double bitRateOffset = 0.0);
    void start(std::vector<std::uint8_t> bits);
    std::size_t generate(std::span<std::int16_t> out);
    bool done() const { return bit_ >= bits_.size(); }
    std::size_t remainingSamples() const;

private:
    // The bit clock counts in steps of 1/(kSampleRate * kBaudScale) of a bit, so the nominal
    // rate is exact and an offset one is exact to a millionth.
    static constexpr std::uint64_t kBaudScale = 1000;
    static constexpr std::uint64_t kBitLength = std::uint64_t{kSampleRate} * kBaudScale;

    detail::PhasorBlock mark_, space_;
    std::uint64_t baudStep_; // per sample
    std::vector<std::uint8_t> bits_;
    std::size_t bit_ = 0;
    std::uint64_t baudPhase_ = 0;
    detail::Phasor phase_;
};

// Non-coherent FSK demodulator: each tone is correlated over the last 8 samples (a bit is 6.7;
// the longer span keeps V.23's closer tones further apart)
// and the stronger wins; a digital PLL driven by the crossings of the two powers times the bit
// decisions. It also keeps a carrier detector and, over 10 ms blocks, the share of the signal
// that is a steady mark tone, which tells a mark of this standard from the other's (1200 and
// 1300 Hz fall on each other's nulls over 80 samples).
class FskDemodulator {
public:
    static constexpr int kSpan = 8;

    explicit FskDemodulator(Signalling standard, double minLevelDbm0 = -48.0);
    void reset();
    Signalling standard() const { return standard_; }

    // onBit(int bit) for every bit decided while the carrier is on.
    template <class OnBit> void feed(std::span<const std::int16_t> x, OnBit&& onBit);

    bool carrier() const { return carrier_; }
    // Consecutive 10 ms blocks that were a steady mark of this standard, up to now.
    int markBlocks() const { return markBlocks_; }
    std::uint64_t sampleTime() const { return time_; }

private:
    // Samples are worked on in runs of up to this many: correlations for the whole run first
    // (straight loops the compiler vectorises), then the bit timing over them. Shorter than
    // the 80-sample mark block, so a run ends at most one.
    static constexpr int kRun = 64;
    static constexpr int kHistory = kSpan - 1;

    void correlate(const std::int16_t* x, int n);
    template <class OnBit> void track(int from, int to, OnBit& onBit);

    Signalling standard_;
    // Q12, period 80 samples, then repeated so that any run reads them in one stretch.
    std::array<float, 80 + kRun> cosM_{}, sinM_{}, cosS_{}, sinS_{};
    float onPower_ = 0, offPower_ = 0;

    int tab_ = 0;
    // Each sample's products with the tones and its square: the run's, after the last kHistory
    // of the run before.
    std::array<float, kHistory + kRun> pMr_{}, pMi_{}, pSr_{}, pSi_{}, pE_{};
    // Per sample of the run: mark power minus space power, and their sum.
    std::array<float, kRun> d_{}, e_{};
    float prevD_ = 0, level_ = 0, ref_ = 0;
    float baud_ = 0; // bit phase, a bit is 1.0
    bool carrier_ = false;

    // Mark-tone check over 80-sample blocks.
    double bMr_ = 0, bMi_ = 0, bE_ = 0;
    int bN_ = 0, markBlocks_ = 0;
    int blockEnd_ = -1; // where in the run a block ended, and whether it was a steady mark
    bool blockMark_ = false;
    std::uint64_t time_ = 0;
};

template <class OnBit> void FskDemodulator::feed(std::span<const std::int16_t> x, OnBit&& onBit) {
    for (std::size_t i = 0; i < x.size();) {
        const int n = static_cast<int>(std::min<std::size_t>(x.size() - i, kRun));
        const std::uint64_t start = time_;
        correlate(x.data() + i, n);
        if (blockEnd_ >= 0) {
            // The block's last sample already sees it counted.
            track(0, blockEnd_, onBit);
            markBlocks_ = blockMark_ ? markBlocks_ + 1 : 0;
            track(blockEnd_, n, onBit);
        } else {
            track(0, n, onBit);
        }
        time_ = start + static_cast<std::uint64_t>(n);
        i += static_cast<std::size_t>(n);
    }
}

template <class OnBit> void FskDemodulator::track(int from, int to, OnBit& onBit) {
    constexpr float kStep = static_cast<float>(kFskBaud) / kSampleRate;
    constexpr float kPllGain = 0.05f;
    constexpr float kLevelAlpha = 1.0f / 8.0f;
    constexpr float kRefAlpha = 1.0f / 128.0f;
    float level = level_, ref = ref_, prevD = prevD_, baud = baud_;
    bool carrier = carrier_;
    const std::uint64_t base = time_;
    // The bit clock at sample u, the carrier on.
    auto clock = [&](int u, float d) {
        // A crossing of the two powers marks a bit boundary: it should fall half-way between
        // decisions.
        if ((d > 0) != (prevD > 0)) {
            const float frac = prevD / (prevD - d); // where between the samples it crossed
            float err = baud + kStep * frac - 0.5f;
            if (err > 0.5f)
                err -= 1.0f;
            baud -= err * kPllGain;
        }
        baud += kStep;
        if (baud >= 1.0f) {
            baud -= 1.0f;
            // Decide where the bit clock actually fell between this sample and the last one.
            const float back = baud / kStep;
            carrier_ = true;
            time_ = base + static_cast<std::uint64_t>(u + 1);
            onBit(d + (prevD - d) * back > 0 ? 1 : 0);
        }
        prevD = d;
    };
    int u = from;
    while (u < to) {
        if (!carrier) {
            // Off, nothing but the level counts until it passes the threshold (the reference
            // level restarts from it).
            const int first = u;
            while (u < to) {
                level = level * (1.0f - kLevelAlpha) + e_[u] * kLevelAlpha;
                if (level > onPower_)
                    break;
                ++u;
            }
            if (u > first)
                prevD = d_[u - 1];
            if (u == to)
                break;
            carrier = true;
            baud = 0.0f;
            ref = level * (1.0f - kRefAlpha) + level * kRefAlpha;
            clock(u, d_[u]);
            ++u;
        }
        // On, off again under the threshold or 20 dB under the carrier's own recent level (a
        // carrier that stops must not leave a tail of zero bits).
        for (; u < to; ++u) {
            const float d = d_[u];
            level = level * (1.0f - kLevelAlpha) + e_[u] * kLevelAlpha;
            if (level < offPower_ || level < ref * 0.01f) {
                carrier = false;
                baud = 0.0f;
                prevD = d;
                ++u;
                break;
            }
            ref = ref * (1.0f - kRefAlpha) + level * kRefAlpha;
            clock(u, d);
        }
    }
    level_ = level;
    ref_ = ref;
    prevD_ = prevD;
    baud_ = baud;
    carrier_ = carrier;
    time_ = base;
}

} // namespace quirofone::dsp
