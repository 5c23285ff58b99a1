#pragma once

// A cheap look at the mark tones of both FSK modems, Bell 202's 1200 Hz and V.23's 1300 Hz, over
// 10 ms blocks (80 samples, counted from the gate's start): a block is a steady mark of a modem
// when at least 60 % of its power (its DC offset aside) is a steady tone at that modem's mark
// frequency and that tone is at or above the weakest level listened to.
//
// Every caller-ID transmission puts a steady mark on the line before its message (55 bits and
// more: five blocks), so a receiver can leave its demodulator off until the gate sees one. The
// same test tells the modems apart: over 80 samples 1200 and 1300 Hz fall on each other's
// nulls, so the other modem's mark is not a steady mark here. A seizure, a message's data, DTMF
// (two tones) and white noise leave most of a block's power elsewhere.
//
// Both tones are looked at in one pass over the samples, in integers (so that how the samples
// are cut changes nothing), against tables all gates share. The gate also keeps the latest
// samples, so that a demodulator started late can be given the 60 ms before the mark and what
// came since.

#include "quirofone/dsp/signalling.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quirofone::dsp {

class FskMarkGate {
public:
    static constexpr int kBlock = 80;
    // What a demodulator is given from before the mark it starts on: six blocks.
    static constexpr std::size_t kKept = 6 * kBlock;
    // How far back replay() can go.
    static constexpr std::size_t kReplayable = 1024;

    explicit FskMarkGate(double minLevelDbm0);
    void reset();

    // Takes up to the end of the current block; returns how many samples it took. Call
    // blockEnded() after each call to learn whether that ended a block.
    std::size_t feed(std::span<const std::int16_t> x);
    bool blockEnded() const { return pos_ == 0 && ended_; }
    // Consecutive steady-mark blocks of the modem's mark (fskModem(standard)), the last one just
    // ended included.
    int markBlocks(Signalling standard) const {
        return markBlocks_[fskModem(standard) == Signalling::V23 ? 1 : 0];
    }
    // Samples taken since construction or reset().
    std::uint64_t time() const { return time_; }

    // Calls f(std::span<const std::int16_t>) with the samples from sample time `from` (no
    // earlier than kReplayable before time()) up to time(), in order, in one or two pieces.
    template <class F> void replay(std::uint64_t from, F&& f) const {
        for (std::uint64_t t = from; t < time_;) {
            const std::size_t at = t % kRing;
            const std::size_t n = std::min<std::uint64_t>(time_ - t, kRing - at);
            f(std::span<const std::int16_t>(kept_.data() + at, n));
            t += n;
        }
    }

private:
    // A ring of a power of two that holds the kept samples.
    static constexpr std::size_t kRing = kReplayable;
    static_assert(kRing >= kKept + 2 * kBlock && (kRing & (kRing - 1)) == 0);

    // cos and sin of each modem's mark over one block, Bell 202's then V.23's, in fixed point;
    // made once, shared by every gate.
    struct Tables {
        alignas(16) std::array<std::array<std::int16_t, kBlock>, 4> rows{};
    };
    static const Tables& tables();

    void keep(std::span<const std::int16_t> x);
    void endBlock();

    const Tables* tables_;

    double minTone_ = 0; // least tone power, in the sums' units
    int pos_ = 0;        // samples into the block
    bool ended_ = false;
    std::array<int, 2> markBlocks_{};
    std::uint64_t time_ = 0;
    // The block so far: per tone (Bell 202's, then V.23's) the sums against cos and sin, then
    // the samples' sum and their squares' sum.
    std::array<std::int64_t, 4> tone_{};
    std::int64_t sum_ = 0, squares_ = 0;
    std::array<std::int16_t, kRing> kept_{};
};

} // namespace quirofone::dsp
