// FSK messages as they arrive after framing: caller ID and message waiting (SDMF and MDMF), and
// Japanese caller ID (NTT). A message that is refused leaves what it would fill untouched; one
// that is taken encodes again, in its own format, to a message that is taken with the same
// fields.
//
// Input: a mode byte, then the message. The mode's low two bits choose the parser (caller ID,
// message waiting, NTT, or all three on the same bytes); with its third bit set the framing is
// made right for the bytes given (length and checksum, or for NTT the DLE framing, the parity
// and the CRC around a text of type, length and data), so that the fuzzer explores the
// parameters rather than the checksums.

#include "fuzz/support/fuzz_bytes.h"

#include "quirofone/dsp/caller_id_message.h"
#include "quirofone/dsp/ntt_message.h"

#include <array>
#include <vector>

using namespace quirofone::dsp;
using bina::fuzz::check;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes withChecksum(Bytes m) {
    if (m.size() >= 3 && m.size() <= kMaxMessageBytes) {
        m[1] = static_cast<std::uint8_t>(m.size() - 3);
        m.back() = messageChecksum(std::span(m).first(m.size() - 1));
    }
    return m;
}

// DLE SOH header DLE STX text DLE ETX crc, the text's length byte set and its DLEs doubled.
Bytes nttFramed(Bytes text) {
    if (text.size() >= 2)
        text[1] = static_cast<std::uint8_t>(text.size() - 2);
    Bytes m;
    auto put = [&](std::uint8_t c) {
        m.push_back(withEvenParity(c));
    };
    for (const std::uint8_t c : {kNttDle, kNttSoh, kNttHeader, kNttDle, kNttStx})
        put(c);
    for (const std::uint8_t c : text) {
        if ((c & 0x7F) == kNttDle)
            put(kNttDle);
        put(c);
    }
    put(kNttDle);
    put(kNttEtx);
    const std::uint16_t crc = nttCrc(std::span(m).subspan(2));
    m.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    m.push_back(static_cast<std::uint8_t>(crc >> 8));
    return m;
}

// What a parser takes into `T` encodes again to a message it takes with the same fields; a
// message it refuses leaves `T` as it was. `taken` checks what a parser took.
template <class T, class Parse, class Encode, class Taken>
void roundTrip(const Bytes& message, const T& before, Parse parse, Encode encode, Taken taken) {
    T value = before;
    if (parse(std::span<const std::uint8_t>(message), value) != MessageError::None) {
        check(value == before, "a refused message changed what it would fill");
        return;
    }
    taken(value);
    std::array<std::uint8_t, kMaxNttMessageBytes> encoded{};
    const std::size_t n = encode(value, std::span(encoded));
    check(n > 0, "a message taken does not encode again");
    T again = before;
    check(parse(std::span<const std::uint8_t>(encoded).first(n), again) == MessageError::None,
          "the message encoded again is refused");
    check(again == value, "the message encoded again has other fields");
}

void callerId(const Bytes& message) {
    CallerId before;
    before.signalling = Signalling::V23;
    roundTrip(
        message, before, parseCallerIdMessage,
        [](const CallerId& id, std::span<std::uint8_t> out) {
            const std::size_t n = encodeCallerIdMessage(id, id.format, out.first(kMaxMessageBytes));
            check(n == 0 || messageChecksum(out.first(n)) == 0, "the encoded checksum is wrong");
            return n;
        },
        [&message](const CallerId& id) {
            check(id.signalling == Signalling::V23, "the parser changed the signalling");
            check(id.format ==
                      (message[0] == kSdmfCallerId ? MessageFormat::Sdmf : MessageFormat::Mdmf),
                  "the format is not the message type's");
            check(id.number.empty() || id.numberAbsence == AbsenceReason::None,
                  "a number with a reason for its absence");
            check(id.name.empty() || id.nameAbsence == AbsenceReason::None,
                  "a name with a reason for its absence");
        });
}

void messageWaiting(const Bytes& message) {
    MessageWaiting before;
    before.signalling = Signalling::V23;
    roundTrip(
        message, before, parseMessageWaiting,
        [](const MessageWaiting& mw, std::span<std::uint8_t> out) {
            return encodeMessageWaiting(mw, mw.format, out.first(kMaxMessageBytes));
        },
        [](const MessageWaiting& mw) {
            check(mw.signalling == Signalling::V23, "the parser changed the signalling");
        });
}

void ntt(const Bytes& message) {
    roundTrip(
        message, CallerId{}, parseNttMessage,
        [](const CallerId& id, std::span<std::uint8_t> out) {
            const std::size_t n = encodeNttMessage(id, out);
            check(n == 0 || nttMessageSize(out.first(n)) == n, "the encoded size is not told");
            return n;
        },
        [&message](const CallerId& id) {
            check(nttMessageSize(message) > 0 && nttMessageSize(message) <= message.size(),
                  "a message taken whose size is not told");
            check(id.signalling == Signalling::Ntt, "an NTT caller ID of another signalling");
            check(id.number.empty() || id.numberAbsence == AbsenceReason::None,
                  "a number with a reason for its absence");
        });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const Bytes bytes(data + 1, data + size);
    const bool fixUp = (mode & 4) != 0;
    switch (mode & 3) {
    case 0:
        callerId(fixUp ? withChecksum(bytes) : bytes);
        break;
    case 1:
        messageWaiting(fixUp ? withChecksum(bytes) : bytes);
        break;
    case 2:
        ntt(fixUp ? nttFramed(bytes) : bytes);
        break;
    default:
        callerId(bytes);
        messageWaiting(bytes);
        ntt(bytes);
    }
    return 0;
}
