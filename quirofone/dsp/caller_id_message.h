#pragma once

// The message layer of FSK caller ID: type, length, data, checksum.
//
// Accepted message types: 0x04 (SDMF caller ID: MMDDHHMM then the number, or 'O' / 'P' for an
// absent one) and 0x80 (MDMF caller ID, also ETSI's call set-up message). The accepted MDMF
// parameters are MdmfParameter's. Any other parameter code makes the message UnknownParameter: a
// receiver that skipped it would report a caller ID whose meaning it did not fully know.

#include "quirofone/dsp/caller_id.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quirofone::dsp {

// MDMF parameter codes, the same in the Bell (GR-30) and ETSI (EN 300 659-3) sets.
enum class MdmfParameter : std::uint8_t {
    DateTime = 0x01,      // 8 digits MMDDHHMM
    Number = 0x02,        // calling number (calling line identity), 1..20 of 0-9 * # -
    DialledNumber = 0x03, // dialled number (called line identity), same characters
    NumberAbsence = 0x04, // reason for absence of the number, 'O' (unavailable) or 'P' (private)
    Name = 0x07,          // 1..50 printable characters
    NameAbsence = 0x08,   // reason for absence of the name, 'O' or 'P'
    CallType = 0x11,      // ETSI, one byte, not reported
};

inline constexpr std::uint8_t kSdmfCallerId = 0x04;
inline constexpr std::uint8_t kMdmfCallerId = 0x80;
inline constexpr std::size_t kMaxMessageBytes = 2 + 255 + 1;

// Parses a whole message (type, length, data, checksum). On any error `out` is left untouched.
// Bytes after the checksum are ignored.
MessageError parseCallerIdMessage(std::span<const std::uint8_t> message, CallerId& out);

// Encodes `id` as SDMF or MDMF with its checksum; returns the size, or 0 if it does not fit
// (SDMF carries no name; the name and absence-of-name are left out of it).
std::size_t encodeCallerIdMessage(const CallerId& id, MessageFormat format,
                                  std::span<std::uint8_t> out);

// Two's complement of the byte sum, so that all bytes including it sum to zero.
std::uint8_t messageChecksum(std::span<const std::uint8_t> bytes);

} // namespace quirofone::dsp
