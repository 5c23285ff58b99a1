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

void callerId(const Bytes& message) {
    CallerId id;
    id.signalling = Signalling::V23;
    if (parseCallerIdMessage(message, id) != MessageError::None) {
        CallerId untouched;
        untouched.signalling = Signalling::V23;
        check(id == untouched, "a refused caller ID changed the caller ID");
        return;
    }
    check(id.signalling == Signalling::V23, "the parser changed the signalling");
    check(id.format == (message[0] == kSdmfCallerId ? MessageFormat::Sdmf : MessageFormat::Mdmf),
          "the format is not the message type's");
    check(id.number.empty() || id.numberAbsence == AbsenceReason::None,
          "a number with a reason for its absence");
    check(id.name.empty() || id.nameAbsence == AbsenceReason::None,
          "a name with a reason for its absence");
    std::array<std::uint8_t, kMaxMessageBytes> encoded{};
    const std::size_t n = encodeCallerIdMessage(id, id.format, encoded);
    check(n > 0, "a caller ID taken does not encode again");
    check(messageChecksum(std::span(encoded).first(n)) == 0, "the encoded checksum is wrong");
    CallerId again;
    again.signalling = Signalling::V23;
    check(parseCallerIdMessage(std::span(encoded).first(n), again) == MessageError::None,
          "the caller ID encoded again is refused");
    check(again == id, "the caller ID encoded again has other fields");
}

void messageWaiting(const Bytes& message) {
    MessageWaiting mw;
    mw.signalling = Signalling::V23;
    if (parseMessageWaiting(message, mw) != MessageError::None) {
        MessageWaiting untouched;
        untouched.signalling = Signalling::V23;
        check(mw == untouched, "a refused indication changed the indication");
        return;
    }
    check(mw.signalling == Signalling::V23, "the parser changed the signalling");
    std::array<std::uint8_t, kMaxMessageBytes> encoded{};
    const std::size_t n = encodeMessageWaiting(mw, mw.format, encoded);
    check(n > 0, "an indication taken does not encode again");
    MessageWaiting again;
    again.signalling = Signalling::V23;
    check(parseMessageWaiting(std::span(encoded).first(n), again) == MessageError::None,
          "the indication encoded again is refused");
    check(again == mw, "the indication encoded again has other fields");
}

void ntt(const Bytes& message) {
    CallerId id;
    if (parseNttMessage(message, id) != MessageError::None) {
        check(id == CallerId{}, "a refused NTT message changed the caller ID");
        return;
    }
    check(nttMessageSize(message) > 0 && nttMessageSize(message) <= message.size(),
          "a message taken whose size is not told");
    check(id.signalling == Signalling::Ntt, "an NTT caller ID of another signalling");
    check(id.number.empty() || id.numberAbsence == AbsenceReason::None,
          "a number with a reason for its absence");
    std::array<std::uint8_t, kMaxNttMessageBytes> encoded{};
    const std::size_t n = encodeNttMessage(id, encoded);
    check(n > 0, "an NTT caller ID taken does not encode again");
    check(nttMessageSize(std::span(encoded).first(n)) == n, "the encoded size is not told");
    CallerId again;
    check(parseNttMessage(std::span(encoded).first(n), again) == MessageError::None,
          "the NTT caller ID encoded again is refused");
    check(again == id, "the NTT caller ID encoded again has other fields");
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
