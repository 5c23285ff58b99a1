#pragma once

// The message layer of FSK caller ID: type, length, data, checksum.
//
// Message types decoded: 0x04 (SDMF caller ID: MMDDHHMM then the number, or 'O' / 'P' for an
// absent one), 0x80 (MDMF caller ID, also ETSI's call set-up message), 0x06 (SDMF message
// waiting: "BBB" on, "ooo" off) and 0x82 (MDMF message waiting). Any other type is not claimed
// (ADSI, charge, SMS...): a receiver leaves it alone.
//
// MDMF parameters are MdmfParameter's. Any other parameter code makes the message
// UnknownParameter: a receiver that skipped it would report something whose meaning it did not
// fully know. The number and the dialled number may hold any printable characters (exchanges
// send letters, "VFAX"); a number that is exactly "O" or "P" is the reason for its absence, as in
// SDMF. A value and the reason for its absence in one message contradict each other: the value
// wins, and the reason is dropped (encoding such a CallerId writes the value alone, so the two
// directions agree).

#include "quirofone/dsp/caller_id.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quirofone::dsp {

// MDMF parameter codes, the same in the Bell (GR-30) and ETSI (EN 300 659-3) sets.
enum class MdmfParameter : std::uint8_t {
    DateTime = 0x01,        // 8 digits MMDDHHMM
    Number = 0x02,          // calling number (calling line identity), 1..20 printable
    DialledNumber = 0x03,   // dialled number (called line identity), same characters
    NumberAbsence = 0x04,   // reason for absence of the number, 'O' (unavailable) or 'P' (private)
    Name = 0x07,            // 1..50 printable characters
    NameAbsence = 0x08,     // reason for absence of the name, 'O' or 'P'
    VisualIndicator = 0x0B, // message waiting: 0xFF on, 0x00 off
    CallType = 0x11,        // ETSI, one byte, not reported
    MessageCount = 0x13,    // ETSI message waiting: how many, one byte
};

inline constexpr std::uint8_t kSdmfCallerId = 0x04;
inline constexpr std::uint8_t kMdmfCallerId = 0x80;
inline constexpr std::uint8_t kSdmfMessageWaiting = 0x06;
inline constexpr std::uint8_t kMdmfMessageWaiting = 0x82;
inline constexpr std::size_t kMaxMessageBytes = 2 + 255 + 1;

// What a message's first byte says it carries.
enum class MessageType : std::uint8_t { CallerId, MessageWaiting, NotClaimed };
MessageType messageType(std::uint8_t typeByte);

// Parse a whole message (type, length, data, checksum). On any error `out` is left untouched;
// out.signalling is kept. Bytes after the checksum are ignored. A message of the other kind, or
// of a type not claimed, is UnknownType.
MessageError parseCallerIdMessage(std::span<const std::uint8_t> message, CallerId& out);
MessageError parseMessageWaiting(std::span<const std::uint8_t> message, MessageWaiting& out);

// Encode as SDMF or MDMF with the checksum; return the size, or 0 if it does not fit (SDMF
// carries no name; the name and absence-of-name are left out of it).
std::size_t encodeCallerIdMessage(const CallerId& id, MessageFormat format,
                                  std::span<std::uint8_t> out);
// SDMF carries only the indicator; MDMF the date and time, number and count where set.
std::size_t encodeMessageWaiting(const MessageWaiting& mw, MessageFormat format,
                                 std::span<std::uint8_t> out);

// Two's complement of the byte sum, so that all bytes including it sum to zero.
std::uint8_t messageChecksum(std::span<const std::uint8_t> bytes);

// Calls visit(code, value) -> MessageError for each parameter (code, length, value) of a
// message's data, stopping at the first error; BadLength where one runs past the data.
template <class Visit>
MessageError forEachParameter(std::span<const std::uint8_t> data, Visit&& visit) {
    for (std::size_t pos = 0; pos < data.size();) {
        if (data.size() - pos < 2)
            return MessageError::BadLength;
        const std::uint8_t code = data[pos];
        const std::size_t len = data[pos + 1];
        if (len > data.size() - pos - 2)
            return MessageError::BadLength;
        const auto value = data.subspan(pos + 2, len);
        pos += 2 + len;
        if (const MessageError e = visit(code, value); e != MessageError::None)
            return e;
    }
    return MessageError::None;
}

// A text field of 1 to maxSize printable ASCII characters, into `out`; BadValue otherwise.
MessageError printableField(std::span<const std::uint8_t> value, std::size_t maxSize,
                            std::string& out);

} // namespace quirofone::dsp
