#pragma once

// 1200 baud FSK for caller ID: Bell 202 (mark 1200 Hz, space 2200 Hz) and V.23 forward channel
// (mark 1300 Hz, space 2100 Hz). Mark is binary 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quirofone::dsp {

enum class FskStandard : std::uint8_t { Bell202, V23 };

struct FskTones {
    double markHz;
    double spaceHz;
};
FskTones fskTones(FskStandard standard);

// Builds the bit stream of a caller-ID transmission.
struct FskBits {
    std::vector<std::uint8_t> bits;
    void seizure(int n);                         // 0101... starting with 0
    void mark(int n);                            // n ones
    void byte(std::uint8_t b, int stopBits = 1); // start bit, 8 data bits LSB first, stop bits
};

// Phase-continuous FSK modulator.
class FskModulator {
public:
    FskModulator(FskStandard standard, double levelDbm0);
    void start(std::vector<std::uint8_t> bits);
    std::size_t generate(std::span<std::int16_t> out);
    bool done() const { return bit_ >= bits_.size(); }
    std::size_t remainingSamples() const;

private:
    double markStep_, spaceStep_, amplitude_;
    std::vector<std::uint8_t> bits_;
    std::size_t bit_ = 0;
    std::uint32_t baudPhase_ = 0; // in 1/8000 of a bit; a bit lasts 8000 / 1200 samples
    double phase_ = 0.0;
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

    explicit FskDemodulator(FskStandard standard, double minLevelDbm0 = -48.0);
    void reset();
    FskStandard standard() const { return standard_; }

    // onBit(int bit) for every bit decided while the carrier is on.
    template <class OnBit> void feed(std::span<const std::int16_t> x, OnBit&& onBit);

    bool carrier() const { return carrier_; }
    // Consecutive 10 ms blocks that were a steady mark of this standard, up to now.
    int markBlocks() const { return markBlocks_; }
    std::uint64_t sampleTime() const { return time_; }

private:
    void blockDone();

    FskStandard standard_;
    std::array<std::int16_t, 80> cosM_{}, sinM_{}, cosS_{}, sinS_{}; // Q12, period 80 samples
    float onPower_ = 0, offPower_ = 0;

    int tab_ = 0, pos_ = 0;
    std::array<std::int32_t, kSpan> hMr_{}, hMi_{}, hSr_{}, hSi_{};
    std::int32_t aMr_ = 0, aMi_ = 0, aSr_ = 0, aSi_ = 0;
    float prevD_ = 0, level_ = 0, ref_ = 0;
    float baud_ = 0; // bit phase, a bit is 1.0
    bool carrier_ = false;

    // Mark-tone check over 80-sample blocks.
    std::int64_t bMr_ = 0, bMi_ = 0;
    float bE_ = 0;
    int bN_ = 0, markBlocks_ = 0;
    std::uint64_t time_ = 0;
};

template <class OnBit> void FskDemodulator::feed(std::span<const std::int16_t> x, OnBit&& onBit) {
    constexpr float kStep = 1200.0f / 8000.0f;
    constexpr float kPllGain = 0.05f;
    constexpr float kLevelAlpha = 1.0f / 8.0f;
    constexpr float kRefAlpha = 1.0f / 128.0f;
    for (const std::int16_t s : x) {
        const std::int32_t v = s;
        const std::int32_t mr = v * cosM_[tab_], mi = v * sinM_[tab_];
        const std::int32_t sr = v * cosS_[tab_], si = v * sinS_[tab_];
        aMr_ += mr - hMr_[pos_];
        aMi_ += mi - hMi_[pos_];
        aSr_ += sr - hSr_[pos_];
        aSi_ += si - hSi_[pos_];
        hMr_[pos_] = mr;
        hMi_[pos_] = mi;
        hSr_[pos_] = sr;
        hSi_[pos_] = si;
        pos_ = pos_ == kSpan - 1 ? 0 : pos_ + 1;
        tab_ = tab_ == 79 ? 0 : tab_ + 1;

        const float fmr = static_cast<float>(aMr_), fmi = static_cast<float>(aMi_);
        const float fsr = static_cast<float>(aSr_), fsi = static_cast<float>(aSi_);
        const float pm = fmr * fmr + fmi * fmi, ps = fsr * fsr + fsi * fsi;
        const float d = pm - ps;
        level_ += (pm + ps - level_) * kLevelAlpha;

        bMr_ += mr;
        bMi_ += mi;
        const float fv = static_cast<float>(v);
        bE_ += fv * fv;
        if (++bN_ == 80)
            blockDone();
        ++time_;

        // Off under the threshold, or 20 dB under the carrier's own recent level (a carrier that
        // stops must not leave a tail of zero bits).
        if (carrier_ ? (level_ < offPower_ || level_ < ref_ * 0.01f) : level_ > onPower_) {
            carrier_ = !carrier_;
            baud_ = 0.0f;
            ref_ = level_;
        }
        ref_ += (level_ - ref_) * kRefAlpha;
        if (!carrier_) {
            prevD_ = d;
            continue;
        }
        // A crossing of the two powers marks a bit boundary: it should fall half-way between
        // decisions.
        if ((d > 0) != (prevD_ > 0)) {
            const float frac = prevD_ / (prevD_ - d); // where between the samples it crossed
            float err = baud_ + kStep * frac - 0.5f;
            if (err > 0.5f)
                err -= 1.0f;
            baud_ -= err * kPllGain;
        }
        baud_ += kStep;
        if (baud_ >= 1.0f) {
            baud_ -= 1.0f;
            // Decide where the bit clock actually fell between this sample and the last one.
            const float back = baud_ / kStep;
            onBit(d + (prevD_ - d) * back > 0 ? 1 : 0);
        }
        prevD_ = d;
    }
}

} // namespace quirofone::dsp
