#pragma once

// The signals of the grid. Most are made by spandsp's transmitters, so that what is measured is
// not only what our own generators make; the rest by ours (quirofone/dsp), for what spandsp
// cannot send (tone frequency offsets, MF caller ID).

#include "audio.h"

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/tone_generator.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fidelity {

using Bytes = std::vector<std::uint8_t>;

enum class FskModem : std::uint8_t { Bell202, V23 };

// --- messages, built with spandsp's adsi_add_field; without the checksum -----------------

// SDMF 0x04 (date and time, number) or MDMF 0x80 (date and time, number, name).
Bytes callerIdMessage(bool mdmf, std::string_view dateTime, std::string_view number,
                      std::string_view name);
// SDMF 0x06 (three bytes 0x42 on, 0x6F off) or MDMF 0x82 (date and time, visual indicator).
Bytes messageWaitingMessage(bool mdmf, bool on, std::string_view dateTime);
// The two's complement of the sum of the bytes, appended.
Bytes withChecksum(Bytes message);

// --- spandsp's transmitters ---------------------------------------------------------------

// adsi_tx with its own preamble; the checksum (or, for JCLIP, the framing and CRC) is its own.
Samples adsiTx(int standard, const Bytes& message);
// The Japanese caller-ID message for a number, through adsi_tx.
Samples jclipTx(std::string_view number);
// fsk_tx at a bit rate off by rateError (0.02: 2 % fast), the tones where they belong: channel
// seizure, marks, the bytes as 8N1, marks. `bytes` go as given (checksum included).
Samples fskTx(FskModem modem, const Bytes& bytes, double levelDbm0, double rateError);
// dtmf_tx; level of the low tone, twist = high minus low.
Samples dtmfTx(std::string_view digits, int levelDbm0, int twistDb, int onMs, int offMs);
// r2_mf_tx (forward signals, ours 'A'..'D' and '#' for its 11..15) at its own level.
Samples r2Tx(std::string_view digits, int onMs, int offMs);
// bell_mf_tx at its own level and timing.
Samples r1Tx(std::string_view digits);

// --- our generators -----------------------------------------------------------------------

Samples ourCallerId(std::string_view number, std::string_view name, quirofone::dsp::SignalKind kind,
                    const quirofone::dsp::CallerIdSignalOptions& options = {});
Samples ourDigits(std::string_view digits, const quirofone::dsp::DigitToneOptions& options,
                  quirofone::dsp::Signalling tones = quirofone::dsp::Signalling::Dtmf);

} // namespace fidelity
