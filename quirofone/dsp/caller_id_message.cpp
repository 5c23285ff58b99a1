#include "quirofone/dsp/caller_id_message.h"

#include <algorithm>
#include <string>

namespace quirofone::dsp {

namespace {

bool isNumberChar(std::uint8_t c) {
    return (c >= '0' && c <= '9') || c == '*' || c == '#' || c == '-';
}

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

MessageError parseSdmf(std::span<const std::uint8_t> data, CallerId& id) {
    if (data.size() < 9)
        return MessageError::BadLength;
    const auto date = data.first(8);
    const auto rest = data.subspan(8);
    if (!allOf(date, isDigit))
        return MessageError::BadValue;
    id.dateTime = text(date);
    if (rest.size() == 1 && (rest[0] == 'O' || rest[0] == 'P')) {
        absence(rest, id.numberAbsence);
        return MessageError::None;
    }
    if (rest.size() > 20 || !allOf(rest, isNumberChar))
        return MessageError::BadValue;
    id.number = text(rest);
    return MessageError::None;
}

MessageError parseMdmf(std::span<const std::uint8_t> data, CallerId& id) {
    std::size_t pos = 0;
    while (pos < data.size()) {
        if (data.size() - pos < 2)
            return MessageError::BadLength;
        const auto type = static_cast<MdmfParameter>(data[pos]);
        const std::size_t len = data[pos + 1];
        if (len > data.size() - pos - 2)
            return MessageError::BadLength;
        const auto v = data.subspan(pos + 2, len);
        pos += 2 + len;
        switch (type) {
        case MdmfParameter::DateTime:
            if (len != 8)
                return MessageError::BadLength;
            if (!allOf(v, isDigit))
                return MessageError::BadValue;
            id.dateTime = text(v);
            break;
        case MdmfParameter::Number:
        case MdmfParameter::DialledNumber:
            if (len == 0 || len > 20 || !allOf(v, isNumberChar))
                return MessageError::BadValue;
            (type == MdmfParameter::Number ? id.number : id.dialedNumber) = text(v);
            break;
        case MdmfParameter::NumberAbsence:
            if (!absence(v, id.numberAbsence))
                return MessageError::BadValue;
            break;
        case MdmfParameter::Name:
            if (len == 0 || len > 50 || !allOf(v, isPrintable))
                return MessageError::BadValue;
            id.name = text(v);
            break;
        case MdmfParameter::NameAbsence:
            if (!absence(v, id.nameAbsence))
                return MessageError::BadValue;
            break;
        case MdmfParameter::CallType:
            if (len != 1)
                return MessageError::BadLength;
            break;
        default:
            return MessageError::UnknownParameter;
        }
    }
    return MessageError::None;
}

} // namespace

std::uint8_t messageChecksum(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    return static_cast<std::uint8_t>(-sum);
}

MessageError parseCallerIdMessage(std::span<const std::uint8_t> message, CallerId& out) {
    if (message.size() < 3)
        return MessageError::Truncated;
    const std::size_t len = message[1];
    if (message.size() < len + 3)
        return MessageError::Truncated;
    const auto whole = message.first(len + 3);
    if (messageChecksum(whole.first(len + 2)) != whole[len + 2])
        return MessageError::BadChecksum;
    const auto data = whole.subspan(2, len);
    CallerId id;
    MessageError e;
    if (message[0] == kSdmfCallerId) {
        id.format = MessageFormat::Sdmf;
        e = parseSdmf(data, id);
    } else if (message[0] == kMdmfCallerId) {
        id.format = MessageFormat::Mdmf;
        e = parseMdmf(data, id);
    } else {
        return MessageError::UnknownType;
    }
    if (e == MessageError::None) {
        id.signalling = out.signalling;
        out = std::move(id);
    }
    return e;
}

std::size_t encodeCallerIdMessage(const CallerId& id, MessageFormat format,
                                  std::span<std::uint8_t> out) {
    std::uint8_t buf[kMaxMessageBytes];
    std::size_t n = 2;
    auto put = [&](std::span<const std::uint8_t> v) {
        if (n + v.size() > 2 + 255)
            return false;
        std::copy(v.begin(), v.end(), buf + n);
        n += v.size();
        return true;
    };
    auto bytes = [](const std::string& s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()),
                                             s.size());
    };
    auto reason = [](AbsenceReason r) -> std::uint8_t {
        return r == AbsenceReason::Private ? 'P' : 'O';
    };
    bool ok = true;
    if (format == MessageFormat::Sdmf) {
        buf[0] = kSdmfCallerId;
        const std::string date = id.dateTime.empty() ? std::string("00000000") : id.dateTime;
        ok = put(bytes(date));
        if (!id.number.empty()) {
            ok = ok && put(bytes(id.number));
        } else {
            const std::uint8_t r = reason(id.numberAbsence);
            ok = ok && put({&r, 1});
        }
    } else {
        buf[0] = kMdmfCallerId;
        auto param = [&](MdmfParameter type, std::span<const std::uint8_t> v) {
            const std::uint8_t head[2] = {static_cast<std::uint8_t>(type),
                                          static_cast<std::uint8_t>(v.size())};
            return v.size() <= 255 && put(head) && put(v);
        };
        if (!id.dateTime.empty())
            ok = ok && param(MdmfParameter::DateTime, bytes(id.dateTime));
        if (!id.number.empty()) {
            ok = ok && param(MdmfParameter::Number, bytes(id.number));
        } else if (id.numberAbsence != AbsenceReason::None) {
            const std::uint8_t r = reason(id.numberAbsence);
            ok = ok && param(MdmfParameter::NumberAbsence, {&r, 1});
        }
        if (!id.dialedNumber.empty())
            ok = ok && param(MdmfParameter::DialledNumber, bytes(id.dialedNumber));
        if (!id.name.empty()) {
            ok = ok && param(MdmfParameter::Name, bytes(id.name));
        } else if (id.nameAbsence != AbsenceReason::None) {
            const std::uint8_t r = reason(id.nameAbsence);
            ok = ok && param(MdmfParameter::NameAbsence, {&r, 1});
        }
    }
    if (!ok || n + 1 > out.size())
        return 0;
    buf[1] = static_cast<std::uint8_t>(n - 2);
    buf[n] = messageChecksum({buf, n});
    ++n;
    std::copy(buf, buf + n, out.begin());
    return n;
}

} // namespace quirofone::dsp
