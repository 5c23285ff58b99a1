#pragma once

// How a caller ID reaches the line, and how an FSK one lays out its message.

#include <cstdint>

namespace quirofone::dsp {

// Dtmf and Mf keep the control's tone type values (0 DTMF, 1 MFP).
enum class Signalling : int { Dtmf = 0, Mf = 1, Bell202 = 2, V23 = 3 };

// None for the tone signallings, whose forms are digits, not messages.
enum class MessageFormat : std::uint8_t { None, Sdmf, Mdmf };

constexpr bool isFsk(Signalling s) {
    return s == Signalling::Bell202 || s == Signalling::V23;
}

const char* toString(Signalling s);
const char* toString(MessageFormat f);

} // namespace quirofone::dsp
