/*
 * Turns framed caller ID and message-waiting bytes into their fields, and such fields back into
 * framed bytes. On the way in, length and checksum are checked first, then the type byte picks a
 * fixed-layout parser or one that walks a list of parameters, and both rely on the same small
 * field checks. Results gather in a fresh object that replaces the caller's only when parsing
 * succeeds. On the way out, a builder collects the data in a fixed buffer, remembers any overflow,
 * and fills in length and checksum last. No state is kept between calls.
 */
#include "quirofone/dsp/caller_id_message.h"

#include <algorithm>
#include <string>

namespace quirofone::dsp {

namespace {

bool allOf(std::span<const std::uint8_t> v, bool (*pred)(std::uint8_t)) {
    return std::all_of(v.begin(), v.end(), pred);
}

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}
bool isPrintable(std::uint8_t c) {
    return c >= 0x20 && c <= 0x7e;
}

std::string text(std::span<const std::uint8_t> v) {
    return std::string(v.begin(), v.end());
}

// Writes out only on a match, so a false return leaves it as it was and number() can go on to try
// the same bytes as text.
bool absence(std::span<const std::uint8_t> v, AbsenceReason& out) {
    if (v.size() != 1)
        return false;
    if (v[0] == 'O')
        out = AbsenceReason::Unavailable;
    else if (v[0] == 'P')
        out = AbsenceReason::Private;
    else
        return false;
    return true;
}

// A number field: printable, or 'O' / 'P' alone for the reason it is absent.
MessageError number(std::span<const std::uint8_t> v, std::string& out, AbsenceReason& reason) {
    // The reason is tried first because "O" and "P" are printable too and would otherwise be
    // stored as a number. "P" sets the reason and leaves out alone, while "PO" is two bytes long
    // and becomes text.
    return absence(v, reason) ? MessageError::None : printableField(v, 20, out);
}

// Checks for eight ASCII digits, not for a real date. The "00000000" that encodeCallerIdMessage()
// writes for an unset date therefore passes and comes back as that text, not as an empty string.
MessageError dateTime(std::span<const std::uint8_t> v, std::string& out) {
    if (v.size() != 8)
        return MessageError::BadLength;
    if (!allOf(v, isDigit))
        return MessageError::BadValue;
    out = text(v);
    return MessageError::None;
}

// The MDMF parameters of a message's data, by their codes.
template <class Visit> MessageError eachParameter(std::span<const std::uint8_t> data, Visit visit) {
    return forEachParameter(data, [&](std::uint8_t code, std::span<const std::uint8_t> v) {
        // The enum has a fixed underlying type, so any code byte can be cast. One that is not
        // listed matches no case in the visitors and reaches their UnknownParameter return.
        return visit(static_cast<MdmfParameter>(code), v);
    });
}

MessageError parseSdmf(std::span<const std::uint8_t> data, CallerId& id) {
    // Eight bytes of date and time, then at least one byte of number or absence reason.
    if (data.size() < 9)
        return MessageError::BadLength;
    if (const MessageError e = dateTime(data.first(8), id.dateTime); e != MessageError::None)
        return e;
    // SDMF gives the number no length of its own: it is whatever follows the date. Data of 18
    // bytes holds a 10-character number, and data over 28 bytes fails the limit of 20.
    return number(data.subspan(8), id.number, id.numberAbsence);
}

// Parameters may come in any order and may repeat, a later text replacing an earlier one. That is
// why a value is weighed against its absence reason only after the walk. Empty data is accepted
// and sets no field.
MessageError parseMdmf(std::span<const std::uint8_t> data, CallerId& id) {
    const MessageError e =
        eachParameter(data, [&](MdmfParameter type, std::span<const std::uint8_t> v) {
            switch (type) {
            case MdmfParameter::DateTime:
                return dateTime(v, id.dateTime);
            case MdmfParameter::Number:
                return number(v, id.number, id.numberAbsence);
            case MdmfParameter::DialledNumber:
                return printableField(v, 20, id.dialedNumber);
            case MdmfParameter::NumberAbsence:
                return absence(v, id.numberAbsence) ? MessageError::None : MessageError::BadValue;
            case MdmfParameter::Name:
                return printableField(v, 50, id.name);
            case MdmfParameter::NameAbsence:
                return absence(v, id.nameAbsence) ? MessageError::None : MessageError::BadValue;
            case MdmfParameter::CallType:
                return v.size() == 1 ? MessageError::None : MessageError::BadLength;
            // These belong to message waiting, so here they are refused like an unlisted code.
            case MdmfParameter::VisualIndicator:
            case MdmfParameter::MessageCount:
                break;
            }
            return MessageError::UnknownParameter;
        });
    if (e != MessageError::None)
        return e;
    // A value and the reason for its absence: the value wins.
    if (!id.number.empty())
        id.numberAbsence = AbsenceReason::None;
    if (!id.name.empty())
        id.nameAbsence = AbsenceReason::None;
    return MessageError::None;
}

MessageError parseMdmfWaiting(std::span<const std::uint8_t> data, MessageWaiting& mw) {
    bool indicator = false;
    const MessageError e =
        eachParameter(data, [&](MdmfParameter type, std::span<const std::uint8_t> v) {
            // An absence reason is still checked for a valid code but then dropped. A number of
            // "O" is accepted and leaves mw.number empty.
            AbsenceReason unused = AbsenceReason::None;
            switch (type) {
            case MdmfParameter::DateTime:
                return dateTime(v, mw.dateTime);
            case MdmfParameter::Number:
                return number(v, mw.number, unused);
            case MdmfParameter::NumberAbsence:
            case MdmfParameter::NameAbsence:
                return absence(v, unused) ? MessageError::None : MessageError::BadValue;
            case MdmfParameter::VisualIndicator:
                // Only the two values the standards define; the others are reserved.
                if (v.size() != 1)
                    return MessageError::BadLength;
                if (v[0] != 0x00 && v[0] != 0xFF)
                    return MessageError::BadValue;
                mw.active = v[0] == 0xFF;
                indicator = true;
                return MessageError::None;
            case MdmfParameter::MessageCount:
                if (v.size() != 1)
                    return MessageError::BadLength;
                mw.messages = v[0];
                return MessageError::None;
            case MdmfParameter::CallType:
                return v.size() == 1 ? MessageError::None : MessageError::BadLength;
            case MdmfParameter::DialledNumber:
            case MdmfParameter::Name:
                break;
            }
            return MessageError::UnknownParameter;
        });
    if (e != MessageError::None)
        return e;
    // Without the indicator the message says nothing about the lamp.
    return indicator ? MessageError::None : MessageError::BadValue;
}

MessageError parseSdmfWaiting(std::span<const std::uint8_t> data, MessageWaiting& mw) {
    if (data.size() != 3)
        return MessageError::BadLength;
    const std::uint8_t c = data[0];
    // All three letters must agree, so "BBo" is refused instead of being decided by its first
    // byte.
    if ((c != 'B' && c != 'o') || data[1] != c || data[2] != c)
        return MessageError::BadValue;
    mw.active = c == 'B';
    return MessageError::None;
}

// The message's data once its framing and checksum are right; nothing when they are not.
MessageError body(std::span<const std::uint8_t> message, std::span<const std::uint8_t>& data) {
    // The shortest frame is type, length and checksum around no data. This test must come before
    // message[1] is read.
    if (message.size() < 3)
        return MessageError::Truncated;
    const std::size_t len = message[1];
    if (message.size() < len + 3)
        return MessageError::Truncated;
    // Cuts off trailing bytes, so that the checksum is taken at the place the length byte gives
    // and not at the end of the buffer.
    const auto whole = message.first(len + 3);
    if (messageChecksum(whole.first(len + 2)) != whole[len + 2])
        return MessageError::BadChecksum;
    // A view into the caller's bytes, not a copy. The field parsers copy the text they keep into
    // strings.
    data = whole.subspan(2, len);
    return MessageError::None;
}

} // namespace

MessageType messageType(std::uint8_t typeByte) {
    switch (typeByte) {
    case kSdmfCallerId:
    case kMdmfCallerId:
        return MessageType::CallerId;
    case kSdmfMessageWaiting:
    case kMdmfMessageWaiting:
        return MessageType::MessageWaiting;
    default:
        return MessageType::NotClaimed;
    }
}

std::uint8_t messageChecksum(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    // Negating an unsigned wraps, and the cast keeps the low eight bits. For 06 03 'B' 'B' 'B' the
    // sum is 207 and the result 49, which together make 256, or zero in a byte.
    return static_cast<std::uint8_t>(-sum);
}

namespace {

// A message of one kind (caller ID or message waiting) in either of its formats.
template <class Fields, class ParseSdmf, class ParseMdmf>
MessageError parseKind(std::span<const std::uint8_t> message, Fields& out, std::uint8_t sdmfType,
                       std::uint8_t mdmfType, ParseSdmf parseSdmfData, ParseMdmf parseMdmfData) {
    std::span<const std::uint8_t> data;
    // Framing is judged before the type, so a damaged message of a foreign type gives BadChecksum,
    // not UnknownType. Success also means at least three bytes, which the reads of message[0]
    // below need.
    if (const MessageError e = body(message, data); e != MessageError::None)
        return e;
    Fields fields;
    MessageError e;
    if (message[0] == sdmfType) {
        fields.format = MessageFormat::Sdmf;
        e = parseSdmfData(data, fields);
    } else if (message[0] == mdmfType) {
        fields.format = MessageFormat::Mdmf;
        e = parseMdmfData(data, fields);
    } else {
        return MessageError::UnknownType;
    }
    if (e == MessageError::None) {
        // The fresh object replaces out whole, so nothing from an earlier message lingers in it.
        // The signalling does not come from the message and has to be carried over first.
        fields.signalling = out.signalling;
        out = std::move(fields);
    }
    return e;
}

} // namespace

MessageError parseCallerIdMessage(std::span<const std::uint8_t> message, CallerId& out) {
    return parseKind(message, out, kSdmfCallerId, kMdmfCallerId, parseSdmf, parseMdmf);
}

MessageError parseMessageWaiting(std::span<const std::uint8_t> message, MessageWaiting& out) {
    return parseKind(message, out, kSdmfMessageWaiting, kMdmfMessageWaiting, parseSdmfWaiting,
                     parseMdmfWaiting);
}

MessageError printableField(std::span<const std::uint8_t> value, std::size_t maxSize,
                            std::string& out) {
    // An empty value fails too, so a name or number parameter of length zero rejects the whole
    // message.
    if (value.empty() || value.size() > maxSize || !allOf(value, isPrintable))
        return MessageError::BadValue;
    out = text(value);
    return MessageError::None;
}

namespace {

// Builds a message: type, length, data, checksum.
class MessageBuilder {
public:
    explicit MessageBuilder(std::uint8_t type) { buf_[0] = type; }

    void put(std::span<const std::uint8_t> v) {
        // The data can be 255 bytes at most, as its length is one byte. Stopping at index 257 also
        // keeps the last byte of buf_ free for the checksum. After a refusal later, shorter pieces
        // may still be stored, but ok_ stays false and finish() returns 0.
        if (n_ + v.size() > 2 + 255) {
            ok_ = false;
            return;
        }
        std::copy(v.begin(), v.end(), buf_ + n_);
        n_ += v.size();
    }
    void put(const std::string& s) {
        put({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    }
    void put(std::uint8_t b) { put({&b, 1}); }
    void parameter(MdmfParameter type, std::span<const std::uint8_t> v) {
        // A larger size would wrap in the length byte below: 300 would be written as 44.
        if (v.size() > 255)
            ok_ = false;
        put(static_cast<std::uint8_t>(type));
        put(static_cast<std::uint8_t>(v.size()));
        put(v);
    }
    void parameter(MdmfParameter type, const std::string& s) {
        parameter(type, {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    }
    void parameter(MdmfParameter type, std::uint8_t b) { parameter(type, {&b, 1}); }

    std::size_t finish(std::span<std::uint8_t> out) {
        // The extra byte is the checksum. Returning here leaves the caller's buffer unwritten.
        if (!ok_ || n_ + 1 > out.size())
            return 0;
        // The length is known only now and must be in place before the checksum, which covers it.
        // With "BBB" as data n_ is 5, so the length is 3, the checksum goes to index 5 and the
        // size returned is 6.
        buf_[1] = static_cast<std::uint8_t>(n_ - 2);
        buf_[n_] = messageChecksum({buf_, n_});
        std::copy(buf_, buf_ + n_ + 1, out.begin());
        return n_ + 1;
    }

private:
    std::uint8_t buf_[kMaxMessageBytes];
    // The next free index in buf_, not the data size. It starts past the type and length bytes.
    std::size_t n_ = 2;
    bool ok_ = true;
};

// None also becomes 'O'. This matters for SDMF, which must carry something in place of a missing
// number; the MDMF branches test for None first and write no parameter.
std::uint8_t reasonCode(AbsenceReason r) {
    return r == AbsenceReason::Private ? 'P' : 'O';
}

} // namespace

std::size_t encodeCallerIdMessage(const CallerId& id, MessageFormat format,
                                  std::span<std::uint8_t> out) {
    if (format == MessageFormat::Sdmf) {
        MessageBuilder m(kSdmfCallerId);
        // The zeros hold the place of an unset date, because the SDMF number is found by its
        // offset of 8.
        m.put(id.dateTime.empty() ? std::string("00000000") : id.dateTime);
        if (!id.number.empty())
            m.put(id.number);
        else
            m.put(reasonCode(id.numberAbsence));
        return m.finish(out);
    }
    MessageBuilder m(kMdmfCallerId);
    if (!id.dateTime.empty())
        m.parameter(MdmfParameter::DateTime, id.dateTime);
    if (!id.number.empty())
        m.parameter(MdmfParameter::Number, id.number);
    else if (id.numberAbsence != AbsenceReason::None)
        m.parameter(MdmfParameter::NumberAbsence, reasonCode(id.numberAbsence));
    if (!id.dialedNumber.empty())
        m.parameter(MdmfParameter::DialledNumber, id.dialedNumber);
    if (!id.name.empty())
        m.parameter(MdmfParameter::Name, id.name);
    else if (id.nameAbsence != AbsenceReason::None)
        m.parameter(MdmfParameter::NameAbsence, reasonCode(id.nameAbsence));
    return m.finish(out);
}

std::size_t encodeMessageWaiting(const MessageWaiting& mw, MessageFormat format,
                                 std::span<std::uint8_t> out) {
    if (format == MessageFormat::Sdmf) {
        MessageBuilder m(kSdmfMessageWaiting);
        m.put(std::string(3, mw.active ? 'B' : 'o'));
        return m.finish(out);
    }
    MessageBuilder m(kMdmfMessageWaiting);
    if (!mw.dateTime.empty())
        m.parameter(MdmfParameter::DateTime, mw.dateTime);
    if (!mw.number.empty())
        m.parameter(MdmfParameter::Number, mw.number);
    // Written even when the lamp is off, since parseMdmfWaiting() refuses a message without it.
    // With no other parameter set, an active indicator gives the data 0B 01 FF.
    m.parameter(MdmfParameter::VisualIndicator, static_cast<std::uint8_t>(mw.active ? 0xFF : 0x00));
    // The count has one byte, so a value outside 0 to 255 is left out. A count of 0 is still sent,
    // unlike -1.
    if (mw.messages >= 0 && mw.messages <= 255)
        m.parameter(MdmfParameter::MessageCount, static_cast<std::uint8_t>(mw.messages));
    return m.finish(out);
}

} // namespace quirofone::dsp
