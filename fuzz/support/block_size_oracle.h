#pragma once

// The audio targets' oracle: a detector finds the same things at the same times whatever the
// lengths of the blocks its audio comes in, since sound devices deliver blocks of any length.
// The case is played twice, in its own blocks and in the reference blocks, into two listeners
// made from its settings; each checks what it found as it goes, and the two must agree.
//
// A Listener has a constructor from the settings, apply(), ring(), feed() and drain() as
// play() calls them, `events` (a vector of comparable values), and complete(): false when its
// detector dropped events, which then cannot be compared.

#include "fuzz/support/audio_case.h"
#include "fuzz/support/describe.h"

namespace bina::fuzz {

template <class Listener>
void checkBlockSizeIndependence(const std::uint8_t* data, std::size_t size, std::size_t maxBlock) {
    ByteReader in(data, size);
    const AudioCase c = AudioCase::read(in, maxBlock);
    Listener own(c.settings), reference(c.settings);
    play(c, false, own);
    play(c, true, reference);
    if (own.complete() && reference.complete() && own.events != reference.events) {
        describeDifference(own.events, "own blocks", reference.events, "reference");
        fail("what was found depends on the block lengths");
    }
}

} // namespace bina::fuzz
