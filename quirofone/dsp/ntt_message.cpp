/*
 * Reads and writes caller ID messages framed by DLE SOH, a header byte, DLE STX, a stuffed text,
 * DLE ETX and a two-byte CRC. Both the size check and the parser walk the frame through the same
 * unstuffing scan, so they agree on where a message ends. The parser checks framing, CRC, length
 * and type in that order before it reads the parameters. The encoder runs the other way: it builds
 * the plain text first, then stuffs it, adds parity and appends the CRC.
 */
#include "quirofone/dsp/ntt_message.h"

#include "quirofone/dsp/caller_id_message.h"

#include <algorithm>
#include <array>
#include <string>

namespace quirofone::dsp {

namespace {

enum class NttParameter : std::uint8_t {
    Number = 0x02,
    NumberAbsence = 0x04,
    DialledNumber = 0x09,
    NumberExtension = 0x21,
    DialledNumberExtension = 0x22,
};

// Parity is dropped here without being checked; a damaged bit shows up in the CRC, which is taken
// over the bytes with their parity bits.
std::uint8_t plain(std::uint8_t c) {
    return c & 0x7F;
}

// Where the text after DLE STX ends (the index of its closing DLE), unstuffing it into `text`;
// -1 when the closing DLE ETX is not there.
long textEnd(std::span<const std::uint8_t> bytes, std::size_t from, std::uint8_t* text,
             std::size_t& textSize) {
    textSize = 0;
    for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
        if (plain(bytes[i]) != kNttDle) {
            // Text beyond the buffer is dropped, but the scan goes on, so the end of the frame is
            // still found.
            if (textSize < kMaxMessageBytes)
                text[textSize++] = plain(bytes[i]);
            continue;
        }
        const std::uint8_t next = plain(bytes[i + 1]);
        if (next == kNttEtx)
            return static_cast<long>(i);
        if (next == kNttDle && textSize < kMaxMessageBytes)
            text[textSize++] = kNttDle;
        // Both bytes of the pair are consumed, so in DLE DLE ETX the second DLE does not pair with
        // the ETX and end the text early. A DLE before any other byte is dropped together with
        // that byte.
        ++i;
    }
    return -1;
}

bool framedStart(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 5 && plain(bytes[0]) == kNttDle && plain(bytes[1]) == kNttSoh &&
           plain(bytes[3]) == kNttDle && plain(bytes[4]) == kNttStx;
}

} // namespace

// Bits are taken lowest first, from zero and with no final inversion, so running it over data
// followed by its own CRC, low byte first, gives 0.
std::uint16_t nttCrc(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>(crc & 1 ? (crc >> 1) ^ 0x8408 : crc >> 1);
    }
    return crc;
}

// Returns 0 until the whole frame is there, so a receiver can ask again after each byte. With a
// 10-digit number alone the text is 14 bytes at 5 to 18, the closing DLE is at 19, and the size is
// 19 + 4 = 23: DLE, ETX and two CRC bytes.
std::size_t nttMessageSize(std::span<const std::uint8_t> bytes) {
    if (!framedStart(bytes))
        return 0;
    std::uint8_t text[kMaxMessageBytes];
    std::size_t textSize = 0;
    const long end = textEnd(bytes, 5, text, textSize);
    if (end < 0 || bytes.size() < static_cast<std::size_t>(end) + 4)
        return 0;
    return static_cast<std::size_t>(end) + 4;
}

MessageError parseNttMessage(std::span<const std::uint8_t> bytes, CallerId& out) {
    const std::size_t size = nttMessageSize(bytes);
    if (size == 0)
        return MessageError::Truncated;
    // The CRC starts at the header, past DLE SOH, and takes in its own two bytes, hence the
    // comparison with 0.
    if (nttCrc(bytes.subspan(2, size - 2)) != 0)
        return MessageError::BadChecksum;
    std::uint8_t text[kMaxMessageBytes];
    std::size_t textSize = 0;
    textEnd(bytes.first(size), 5, text, textSize);
    if (textSize < 2 || text[1] != textSize - 2)
        return MessageError::BadLength;
    if (text[0] != kNttCallerId)
        return MessageError::UnknownType;
    CallerId id;
    id.signalling = Signalling::Ntt;
    id.format = MessageFormat::Mdmf;
    const std::span<const std::uint8_t> data(text + 2, textSize - 2);
    const MessageError e =
        forEachParameter(data, [&](std::uint8_t code, std::span<const std::uint8_t> v) {
            switch (static_cast<NttParameter>(code)) {
            case NttParameter::Number:
                return printableField(v, 20, id.number);
            case NttParameter::DialledNumber:
                return printableField(v, 20, id.dialedNumber);
            case NttParameter::NumberAbsence:
                if (v.size() != 1)
                    return MessageError::BadValue;
                if (v[0] == 'P')
                    id.numberAbsence = AbsenceReason::Private;
                else if (v[0] == 'O' || v[0] == 'C' || v[0] == 'S')
                    id.numberAbsence = AbsenceReason::Unavailable;
                else
                    return MessageError::BadValue;
                return MessageError::None;
            case NttParameter::NumberExtension:
            case NttParameter::DialledNumberExtension:
                return MessageError::None;
            }
            return MessageError::UnknownParameter;
        });
    if (e != MessageError::None)
        return e;
    // A number and the reason for its absence: the number wins, as in MDMF.
    if (!id.number.empty())
        id.numberAbsence = AbsenceReason::None;
    // Assigned only here, so a message that fails leaves the caller's object as it was.
    out = std::move(id);
    return MessageError::None;
}

std::size_t encodeNttMessage(const CallerId& id, std::span<std::uint8_t> out) {
    // The text, unstuffed: type, length, parameters.
    std::array<std::uint8_t, kMaxMessageBytes> text;
    std::size_t n = 2;
    bool ok = true;
    auto parameter = [&](NttParameter type, const std::string& v) {
        if (v.size() > 255 || n + 2 + v.size() > text.size()) {
            ok = false;
            return;
        }
        text[n++] = static_cast<std::uint8_t>(type);
        text[n++] = static_cast<std::uint8_t>(v.size());
        for (const char c : v)
            text[n++] = static_cast<std::uint8_t>(c) & 0x7F;
    };
    text[0] = kNttCallerId;
    if (!id.number.empty())
        parameter(NttParameter::Number, id.number);
    else if (id.numberAbsence != AbsenceReason::None)
        parameter(NttParameter::NumberAbsence,
                  id.numberAbsence == AbsenceReason::Private ? "P" : "O");
    if (!id.dialedNumber.empty())
        parameter(NttParameter::DialledNumber, id.dialedNumber);
    // The length byte carries seven bits plus parity, so 127 is the most it can announce.
    if (!ok || n - 2 > 127)
        return 0;
    text[1] = static_cast<std::uint8_t>(n - 2);

    std::array<std::uint8_t, kMaxNttMessageBytes> m;
    std::size_t size = 0;
    auto put = [&](std::uint8_t c) {
        m[size++] = withEvenParity(c);
    };
    put(kNttDle);
    put(kNttSoh);
    put(kNttHeader);
    put(kNttDle);
    put(kNttStx);
    for (std::size_t i = 0; i < n; ++i) {
        // The length is stuffed too: a 14-digit number alone makes it 2 + 14 = 16, which is DLE.
        if (text[i] == kNttDle)
            put(kNttDle);
        put(text[i]);
    }
    put(kNttDle);
    put(kNttEtx);
    const std::uint16_t crc = nttCrc({m.data() + 2, size - 2});
    // The CRC bytes go out as they are, without parity or stuffing.
    m[size++] = static_cast<std::uint8_t>(crc & 0xFF);
    m[size++] = static_cast<std::uint8_t>(crc >> 8);
    if (size > out.size())
        return 0;
    std::copy(m.begin(), m.begin() + size, out.begin());
    return size;
}

} // namespace quirofone::dsp
