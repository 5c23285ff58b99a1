#pragma once

// A cheap look at one FSK standard's mark tone, over 10 ms blocks (80 samples, counted from the
// gate's start): a block is a steady mark when at least 60 % of its power (its DC offset aside)
// is a steady tone at the mark frequency and that tone is at or above the weakest level listened
// to.
//
// Every caller-ID transmission puts a steady mark on the line before its message (55 bits and
// more: five blocks), so a receiver can leave its demodulator off until the gate sees one. The
// same test tells the standards apart: over 80 samples 1200 and 1300 Hz fall on each other's
// nulls, so the other standard's mark is not a steady mark here. A seizure, a message's data,
// DTMF (two tones) and white noise leave most of a block's power elsewhere.

#include "quirofone/dsp/signalling.h"

#include <array>
#include <cstdint>
#include <span>

namespace quirofone::dsp {

class FskMarkGate {
public:
    static constexpr int kBlock = 80;

    FskMarkGate(Signalling standard, double minLevelDbm0);
    void reset();

    // Takes up to the end of the current block; returns how many samples it took. Call
    // blockEnded() after each call to learn whether that ended a block.
    std::size_t feed(std::span<const std::int16_t> x);
    bool blockEnded() const { return pos_ == 0 && ended_; }
    // Consecutive steady-mark blocks, the last one just ended included.
    int markBlocks() const { return markBlocks_; }

private:
    // Products with the mark tone (Q12) for one block.
    std::array<float, kBlock> cos_{}, sin_{};
    float minTonePower_ = 0;
    int pos_ = 0; // samples into the block
    bool ended_ = false;
    int markBlocks_ = 0;
    // Partial sums, four lanes each.
    alignas(16) std::array<float, 4> re_{}, im_{}, energy_{}, sum_{};
};

} // namespace quirofone::dsp
