#pragma once

// What the audio targets read: the receiver's settings (each detector takes its own from
// them), a second set to switch to, the times at which the line's ring state or the settings
// change, the lengths of the blocks the audio is fed in, and the audio. The seeds are written
// in the same layout.

#include "fuzz/support/fuzz_bytes.h"

#include "quirofone/dsp/caller_id_receiver.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace bina::fuzz {

struct AudioCase {
    enum class Change : std::uint8_t { RingOff, RingOn, Alternate, Initial };
    struct Step {
        std::uint64_t at; // sample time
        Change change;
    };

    quirofone::dsp::CallerIdReceiverSettings settings, alternate;
    std::vector<Step> steps;           // in time order
    std::vector<std::uint16_t> blocks; // taken in turn; empty: kReferenceBlock
    std::vector<std::int16_t> audio;

    // The board's tick at 8 kHz is 160 samples; the reference run takes blocks of this.
    static constexpr std::size_t kReferenceBlock = 256;

    // Blocks are at most `maxBlock` samples.
    static AudioCase read(ByteReader& in, std::size_t maxBlock);
    void write(ByteWriter& out) const;
};

// Plays the case into a listener with apply(settings), ring(bool), feed(span) and drain()
// (called after every feed): in the case's blocks, or with `reference` in blocks of
// kReferenceBlock. Steps always fall between two blocks.
template <class Listener> void play(const AudioCase& c, bool reference, Listener& l) {
    std::size_t pos = 0, step = 0, block = 0;
    const bool useBlocks =
        !reference && std::any_of(c.blocks.begin(), c.blocks.end(), [](auto b) { return b > 0; });
    while (true) {
        while (step < c.steps.size() && c.steps[step].at <= pos) {
            switch (c.steps[step].change) {
            case AudioCase::Change::RingOff:
            case AudioCase::Change::RingOn:
                l.ring(c.steps[step].change == AudioCase::Change::RingOn);
                break;
            case AudioCase::Change::Alternate:
                l.apply(c.alternate);
                break;
            case AudioCase::Change::Initial:
                l.apply(c.settings);
                break;
            }
            ++step;
        }
        if (pos >= c.audio.size())
            break;
        std::size_t n = AudioCase::kReferenceBlock;
        if (useBlocks)
            n = c.blocks[block++ % c.blocks.size()];
        n = std::min(n, c.audio.size() - pos);
        if (step < c.steps.size())
            n = std::min<std::size_t>(n, c.steps[step].at - pos);
        l.feed(std::span(c.audio).subspan(pos, n));
        l.drain();
        pos += n;
    }
}

} // namespace bina::fuzz
