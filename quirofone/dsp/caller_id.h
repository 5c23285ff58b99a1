#pragma once

// What a caller-ID signal carries, whichever way it came.

#include "quirofone/dsp/signalling.h"

#include <cstdint>
#include <string>

namespace quirofone::dsp {

// Why the number or the name is missing.
//   FSK: 'O' -> Unavailable, 'P' -> Private; NTT also 'C' (public phone) and 'S' (service
//   conflict) -> Unavailable.
//   Tone forms: B00 -> Unavailable, B10 -> Private, D1# -> Private, D2# -> International,
//               D3# -> Unavailable.
enum class AbsenceReason : std::uint8_t { None, Unavailable, Private, International };

struct CallerId {
    std::string number; // digits as sent; empty when absent
    std::string name;   // may be empty (tone forms never carry one)
    AbsenceReason numberAbsence = AbsenceReason::None;
    AbsenceReason nameAbsence = AbsenceReason::None;
    Signalling signalling = Signalling::Dtmf;
    MessageFormat format = MessageFormat::None; // None for tone forms
    std::string dateTime;                       // FSK "MMDDHHMM", empty when not sent
    std::string dialedNumber;                   // FSK MDMF 0x03, empty when not sent
    std::string redirectingNumber;              // tone form A<number>D<redirecting>C
    char category = '\0'; // tone form A<category><number>C, '\0' when not used

    bool operator==(const CallerId&) const = default;
};

// A message-waiting indication: the line's voice-mail lamp, switched on or off. Not a call.
struct MessageWaiting {
    bool active = false;  // messages are waiting (the lamp goes on)
    int messages = -1;    // how many, when the message says (ETSI), else -1
    std::string number;   // the number the indication is for, when sent
    std::string dateTime; // "MMDDHHMM", empty when not sent
    Signalling signalling = Signalling::Bell202;
    MessageFormat format = MessageFormat::Mdmf;

    bool operator==(const MessageWaiting&) const = default;
};

// Why an FSK message was thrown away. A malformed message is never reported in part.
enum class MessageError : std::uint8_t {
    None,
    BadChecksum,      // sum of all bytes is not zero modulo 256
    BadLength,        // a parameter's length runs past the message, or a value has the wrong size
    Truncated,        // the carrier or the characters stopped before the announced length
    UnknownParameter, // an MDMF parameter type that is not accepted
    BadValue,         // e.g. date not 8 digits, absence reason not 'O'/'P'
    UnknownType,      // a well-formed message of a type this layer does not decode
};

const char* toString(MessageError e);
const char* toString(AbsenceReason r);

} // namespace quirofone::dsp
