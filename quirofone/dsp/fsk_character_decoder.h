#pragma once

// Asynchronous characters (a start bit, 8 data bits LSB first, a stop bit) from an FSK
// demodulator's soft decisions, with the bit clock recovered for each character.
//
// Exchanges send bit rates well off the nominal 1200 baud (a few per cent is common), and a
// clock that is only right on average loses the last bits of a character. So a character is
// timed from its own start edge: once the soft decisions of the whole character are in, the bit
// phase and (until the rate is known) the bit length that best explain them are searched for,
// each bit being the sum of the soft decisions over the middle of its time. The bit length is
// then learnt from where the character's transitions fell, over the characters the receiver
// trusts (a seizure, a message), so a message keeps its clock from one character to the next.
//
// A start edge is a fall from mark to space with the carrier on; it must still be space half a
// bit later. A character whose stop bit is not a mark, or whose start bit is not a space once
// timed, is handed out unframed. The receiver then says what it makes of the character
// (Verdict).

#include "quirofone/dsp/fsk.h"
#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quirofone::dsp {

class FskCharacterDecoder {
public:
    struct Character {
        std::uint8_t byte = 0;
        bool framed = false;     // a space start bit and a mark stop bit
        std::uint64_t start = 0; // sample of the start edge
        std::uint64_t end = 0;   // sample at which the character was decided
        // The line just before the start edge: how much of it was mark (1: all of it, 0: as
        // much space as mark, as in noise), and the character against it, or its marks alone
        // where they are stronger (about 1 for a character as strong as the mark before it).
        // Measured only while expect() names bytes (a message's first character is looked
        // for), else 0.
        float markBefore = 0;
        float strength = 0;
    };
    // What the receiver makes of a character: one it trusts (its timing teaches the bit rate),
    // one that is not its business (the search goes on after it), or one that may have been a
    // false start (the search goes on from just after its edge, so that a dip in a mark
    // cannot hide the real start behind it).
    enum class Verdict : std::uint8_t { Take, Pass, Retry };

    // Bit lengths, in samples: learnt ones are kept within kMaxRateError of the nominal one.
    static constexpr double kNominalBit = static_cast<double>(kSampleRate) / kFskBaud;
    static constexpr double kMaxRateError = 0.1;
    static constexpr double kShortestBit = kNominalBit * (1.0 - kMaxRateError);

    FskCharacterDecoder();
    void reset();

    // The next samples: their soft decisions (positive: mark) and whether the carrier was on (1)
    // at each, at most kMaxFeed of them. Calls onCharacter(const Character&) -> Verdict for each
    // character decided, each as soon as the samples it needs are in, with time() the sample
    // after them; what comes of it is as if the samples came one at a time.
    static constexpr std::size_t kMaxFeed = 64;
    template <class OnCharacter>
    void feed(std::span<const float> soft, std::span<const std::uint8_t> carrier,
              OnCharacter&& onCharacter);
    // Decides a character in progress with what has been heard, as when the carrier stops.
    template <class OnCharacter> void flush(OnCharacter&& onCharacter);
    // Forgets the learnt bit length (a new transmission).
    void forgetRate();
    // The bytes the next characters are likely to be (the types a message starts with), or
    // nullptr for any; kept by pointer.
    void expect(const std::bitset<256>* bytes) { expected_ = bytes; }

    // Samples taken since reset().
    std::uint64_t time() const { return t_; }
    bool hunting() const { return state_ == State::Hunt; }
    double bitLength() const { return bit_; }

private:
    enum class State : std::uint8_t { Hunt, StartBit, Character };
    static constexpr int kRing = 256;

    float at(std::uint64_t i) const { return soft_[i % kRing]; }
    bool carrierAt(std::uint64_t i) const { return carrier_[i % kRing] != 0; }
    // n samples' soft decisions and carrier flags into the rings, from time() on.
    void take(const float* soft, const std::uint8_t* carrier, std::size_t n);
    // The n soft decisions from sample `from` on, into out.
    void copyOut(std::uint64_t from, std::size_t n, float* out) const;
    // The first sample from i on, before end, at which the soft decisions fall from mark to
    // space, or end.
    std::uint64_t nextFall(std::uint64_t i, std::uint64_t end) const;
    // Looks for a start edge among the samples before `end`.
    void hunt(std::uint64_t end);
    void startCheck();
    Character decide(std::uint64_t until);
    void learn(const Character& c);
    template <class OnCharacter> void finish(std::uint64_t until, OnCharacter& onCharacter);

    std::array<float, kRing> soft_{};
    std::array<std::uint8_t, kRing> carrier_{};
    std::uint64_t t_ = 0;    // samples taken; the newest is t_ - 1
    std::uint64_t scan_ = 1; // next sample to look at for a start edge
    State state_ = State::Hunt;
    double edge_ = 0;           // the start edge, in samples
    std::uint64_t checkAt_ = 0; // when the start bit or the whole character can be decided
    double bit_ = 0;            // bit length, in samples
    double weight_ = 0;         // how many characters the bit length was learnt from
    // The character being decided: its timing and the soft value of each bit.
    double phase_ = 0, length_ = 0;
    std::array<float, 10> bits_{};
    const std::bitset<256>* expected_ = nullptr;
};

template <class OnCharacter>
void FskCharacterDecoder::feed(std::span<const float> soft, std::span<const std::uint8_t> carrier,
                               OnCharacter&& onCharacter) {
    // The samples go into the rings first. Each decision uses no sample past its own time and
    // none older than a character and a half before it, and the samples written ahead of it are
    // fewer than the ring's room beyond that.
    static_assert(kMaxFeed + 160 <= kRing);
    const std::size_t n = std::min(soft.size(), kMaxFeed);
    take(soft.data(), carrier.data(), n);
    const std::uint64_t end = t_ + n;
    for (;;) {
        switch (state_) {
        case State::Hunt:
            hunt(end);
            if (state_ == State::Hunt) {
                t_ = end;
                return;
            }
            break;
        case State::StartBit:
            if (end <= checkAt_) {
                t_ = end;
                return;
            }
            t_ = checkAt_ + 1;
            startCheck();
            break;
        case State::Character:
            if (end <= checkAt_) {
                t_ = end;
                return;
            }
            t_ = checkAt_ + 1;
            finish(checkAt_, onCharacter);
            break;
        }
    }
}

template <class OnCharacter> void FskCharacterDecoder::flush(OnCharacter&& onCharacter) {
    if (state_ == State::StartBit && t_ > 0)
        startCheck();
    if (state_ == State::Character)
        finish(t_ - 1, onCharacter);
    state_ = State::Hunt;
    scan_ = t_;
}

template <class OnCharacter>
void FskCharacterDecoder::finish(std::uint64_t until, OnCharacter& onCharacter) {
    const Character c = decide(until);
    const Verdict verdict = onCharacter(c);
    if (verdict == Verdict::Take && c.framed)
        learn(c);
    if (verdict != Verdict::Retry && c.framed) {
        // The next start edge can come right after the stop bit: look from its middle.
        scan_ = static_cast<std::uint64_t>(edge_ + phase_ + 9.5 * length_);
    } else {
        scan_ = static_cast<std::uint64_t>(edge_) + 2;
    }
    state_ = State::Hunt;
}

} // namespace quirofone::dsp
