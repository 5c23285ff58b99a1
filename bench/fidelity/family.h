#pragma once

// One row of the fidelity table: a family of signals, how each one is made and impaired, and
// what a decoder should make of it.

#include "audio.h"

#include "quirofone/dsp/caller_id_receiver.h"

#include <cstdint>
#include <functional>
#include <string>

namespace fidelity {

// What the receivers listen for. Each decoder picks its receivers from it, and says n/a for
// what it has none for.
enum class Listen : std::uint8_t {
    Bell202Mdmf,
    Bell202Sdmf,
    V23Mdmf,
    V23Sdmf,
    Ntt,          // Japanese caller ID: V.23 with its own framing and CRC
    AnyFsk,       // talk-off: every FSK caller-ID receiver a decoder has
    DtmfCallerId, // A<number>C and the other tone forms, as DTMF
    MfCallerId,   // the same over R2 forward MF
    DtmfDigits,
    R2Digits,
    R1Digits,
};

// What a case should give.
enum class Expect : std::uint8_t {
    Caller,         // exactly the number (and name, where one was sent)
    MessageWaiting, // a message-waiting indication, and no caller
    Digits,         // exactly these digits
    Silence,        // no caller and no message waiting (e.g. a bad checksum)
    NoDigits,       // talk-off: every digit is false
    NoMessages,     // talk-off: every caller or message waiting is false
};

// What one case sent.
struct Content {
    std::string number;
    std::string name;
    std::string digits;
};

struct Signal {
    Samples audio;
    Content content;
    std::string label; // the case's parameters, for --detail
};

// Everything a case is made from: its place in the family and its own seed.
struct CaseContext {
    int index = 0;
    std::uint64_t seed = 0;
};

struct Family {
    std::string name;
    Listen listen;
    Expect expect;
    int cases = 1;
    std::function<Signal(const CaseContext&)> generator;
    // Applied to the generator's audio; may be empty.
    std::function<void(Samples&, const CaseContext&)> impairment;
    // Our receiver's settings for this family; the window's defaults unless changed.
    quirofone::dsp::CallerIdReceiverSettings settings;
};

} // namespace fidelity
