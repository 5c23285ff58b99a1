#pragma once

// The message layer of Japanese caller ID (NTT). Characters are V.23 ones of 7 bits and even
// parity (the parity is the eighth bit), framed as
//
//   DLE SOH header DLE STX type length data... DLE ETX crc-low crc-high
//
// where a DLE within the text (type to the last data byte) is sent twice. The CRC is ITU-T's
// CRC-16 (x^16 + x^12 + x^5 + 1, bits least significant first, from 0) over everything from the
// header to ETX as sent, parity bits included. The type decoded is 0x40, caller ID, whose data
// are parameters like MDMF's: 0x02 the number, 0x04 the reason it is absent ('P' private; 'O'
// unavailable, 'C' a public phone and 'S' a service conflict, all three Unavailable), 0x09 the
// dialled number, 0x21 and 0x22 their data extensions (not reported). Other types are not
// claimed.

#include "quirofone/dsp/caller_id.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quirofone::dsp {

inline constexpr std::uint8_t kNttDle = 0x10;
inline constexpr std::uint8_t kNttSoh = 0x01;
inline constexpr std::uint8_t kNttStx = 0x02;
inline constexpr std::uint8_t kNttEtx = 0x03;
inline constexpr std::uint8_t kNttHeader = 0x07;
inline constexpr std::uint8_t kNttCallerId = 0x40;
// The longest message: the framing, and a text of type, length and 127 data bytes, each sent
// twice if it is DLE.
inline constexpr std::size_t kMaxNttMessageBytes = 5 + 2 * (2 + 127) + 2 + 2;

// A character as sent: its 7 bits with the even-parity bit on top.
constexpr std::uint8_t withEvenParity(std::uint8_t c) {
    c &= 0x7F;
    std::uint8_t p = c;
    p ^= p >> 4;
    p ^= p >> 2;
    p ^= p >> 1;
    return static_cast<std::uint8_t>(c | ((p & 1) << 7));
}

// How long the message at the start of `bytes` (as received) is, once its DLE ETX and CRC are
// in; 0 while it is not complete or when it does not start DLE SOH.
std::size_t nttMessageSize(std::span<const std::uint8_t> bytes);

// Parses a whole message; on any error `out` is left untouched. Bytes after it are ignored.
MessageError parseNttMessage(std::span<const std::uint8_t> bytes, CallerId& out);

// Encodes the number (or the reason it is absent) and the dialled number; returns the size, or
// 0 if it does not fit.
std::size_t encodeNttMessage(const CallerId& id, std::span<std::uint8_t> out);

std::uint16_t nttCrc(std::span<const std::uint8_t> bytes);

} // namespace quirofone::dsp
