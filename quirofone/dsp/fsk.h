#pragma once

// 1200 baud FSK for caller ID: Bell 202 (mark 1200 Hz, space 2200 Hz) and V.23 forward channel
// (mark 1300 Hz, space 2100 Hz). Mark is binary 1. A standard is any signalling, taken as the
// modem it is sent with (fskModem(): NTT is V.23, the tone signallings Bell 202).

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

    std::array<detail::PhasorBlock, 2> tones_; // space, mark
    std::uint64_t baudStep_;                   // per sample
    std::vector<std::uint8_t> bits_;
    std::size_t bit_ = 0;
    std::uint64_t baudPhase_ = 0;
    detail::Phasor phase_;
};

// Weakest FSK carrier listened to unless told otherwise: a few dB under the weakest line that
// is decoded (-55 dBm0).
inline constexpr double kFskMinLevelDbm0 = -58.0;

// Non-coherent FSK demodulator: the line's DC offset taken off, each tone is correlated over the
// last few samples, and the
// difference of the two powers is the soft decision, positive for mark. The span is 8 samples
// for Bell 202 and 10 for V.23 (a bit is 6.7): over those, each standard's space falls on the
// null of its mark's correlation and the other way round, at the least cost in neighbouring
// bits. A carrier detector follows the level: on above the
// weakest level listened to, off again under half of it or 20 dB under the carrier's own recent
// level (a carrier that stops must not leave a tail of decisions behind it).
// The bit timing is the receiver's (fsk_character_decoder.h).
class FskDemodulator {
public:
    explicit FskDemodulator(Signalling standard, double minLevelDbm0 = kFskMinLevelDbm0);
    void reset();
    Signalling standard() const { return standard_; }

    // onRun(std::span<const float> soft, std::span<const std::uint8_t> carrier) for each run of
    // samples: their soft decisions and whether the carrier was on (1) at each.
    template <class OnRun> void feed(std::span<const std::int16_t> x, OnRun&& onRun);

    bool carrier() const { return carrier_; }
    std::uint64_t sampleTime() const { return time_; }

private:
    // Samples are worked on in runs of up to this many: correlations for the whole run first
    // (straight loops the compiler vectorises), then the per-sample steps over them.
    static constexpr int kRun = 64;
    static constexpr int kHistory = 9; // the longest span less one
    // Where a run's products start, after the history: at a multiple of four, for aligned
    // loads.
    static constexpr int kFirst = (kHistory + 3) / 4 * 4;

    void correlate(const std::int16_t* x, int n);
    // The carrier detector over the run's powers, one sample at a time.
    void followCarrier(int n);

    Signalling standard_;
    int span_;
    // Q12, period 80 samples, then repeated so that any run reads them in one stretch.
    struct Tables {
        std::array<float, 80 + kRun> cosM, sinM, cosS, sinS;
    };
    // One pair of tables per modem, shared by every demodulator of it.
    static const Tables& tablesFor(Signalling modem);
    const Tables* tables_;
    float onPower_ = 0, offPower_ = 0;

    int tab_ = 0;
    // Each sample's products with the tones: the run's from kFirst, after the last kHistory of
    // the run before. Rows: mark's real and imaginary parts, then space's; one array, so that
    // the loops reach all four from one index.
    static constexpr int kRow = kFirst + kRun;
    alignas(16) std::array<std::array<float, kRow>, 4> products_{};
    // The carrier detector works in groups of eight samples from the start, whatever the runs: a
    // run's e_ and on_ start kGroup in, after the samples of its first group that the run before
    // ended with, which are followed again from the group's start.
    static constexpr int kGroup = 8;
    // Per sample of the run: mark power minus space power, an eighth of their sum (the level's
    // step), and whether the carrier is on. A run's last group may read a few steps past it.
    std::array<float, kRun> d_{};
    alignas(16) std::array<float, kGroup + kRun + kGroup> e_{};
    std::array<std::uint8_t, kGroup + kRun> on_{};
    // The level and its reference at the start of the group the demodulator is in, and whether
    // the carrier was on there; carrier_ is whether it is on after the latest sample.
    float level_ = 0, ref_ = 0;
    bool groupCarrier_ = false;
    bool carrier_ = false;
    // A DC offset on the line leaks into short correlations: it is taken off every sample.
    float dc_ = 0;
    std::int64_t runSum_ = 0;
    int runs_ = 0;
    std::uint64_t time_ = 0;
};

template <class OnRun> void FskDemodulator::feed(std::span<const std::int16_t> x, OnRun&& onRun) {
    for (std::size_t i = 0; i < x.size();) {
        // Runs end at multiples of kRun from the start, whatever the blocks.
        const int n = static_cast<int>(
            std::min<std::size_t>(x.size() - i, kRun - static_cast<std::size_t>(time_ % kRun)));
        correlate(x.data() + i, n);
        followCarrier(n);
        time_ += static_cast<std::uint64_t>(n);
        const auto length = static_cast<std::size_t>(n);
        onRun(std::span<const float>(d_.data(), length),
              std::span<const std::uint8_t>(on_.data() + kGroup, length));
        i += length;
    }
}

} // namespace quirofone::dsp
