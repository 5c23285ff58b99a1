#pragma once

// How a caller ID reaches the line, and how an FSK one lays out its message.

#include <cstdint>

namespace quirofone::dsp {

// Dtmf and Mf keep the control's tone type values (0 DTMF, 1 MFP). Ntt is Japanese caller ID:
// V.23 tones with a framing and a check of its own.
enum class Signalling : int { Dtmf = 0, Mf = 1, Bell202 = 2, V23 = 3, Ntt = 4 };

// None for the tone signallings, whose forms are digits, not messages.
enum class MessageFormat : std::uint8_t { None, Sdmf, Mdmf };

constexpr bool isFsk(Signalling s) {
    return s == Signalling::Bell202 || s == Signalling::V23 || s == Signalling::Ntt;
}

// The modem an FSK signalling is sent with: Bell202 or V23 (the tone signallings give Bell202).
constexpr Signalling fskModem(Signalling s) {
    return s == Signalling::V23 || s == Signalling::Ntt ? Signalling::V23 : Signalling::Bell202;
}

const char* toString(Signalling s);
const char* toString(MessageFormat f);

} // namespace quirofone::dsp
