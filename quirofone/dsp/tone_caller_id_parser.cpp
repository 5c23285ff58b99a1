#include "quirofone/dsp/tone_caller_id_parser.h"

#include <string_view>

namespace quirofone::dsp {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads digits from s at pos; empty when there are none.
std::string_view digits(std::string_view s, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < s.size() && isDigit(s[pos]))
        ++pos;
    return s.substr(start, pos - start);
}

} // namespace

void ToneCallerIdParser::advance(std::uint64_t now) {
    if (size_ > 0 && now > last_ + settings_.timeoutSamples)
        size_ = 0;
}

std::optional<CallerId> ToneCallerIdParser::digit(char d, std::uint64_t t) {
    advance(t);
    last_ = t;
    if (size_ == 0 && (d == 'C' || d == '#'))
        return std::nullopt; // an end with nothing before it
    if (size_ == buf_.size()) {
        size_ = 0;
        return std::nullopt;
    }
    buf_[size_++] = d;
    if (d != 'C' && d != '#')
        return std::nullopt;
    auto id = finish();
    size_ = 0;
    return id;
}

std::optional<CallerId> ToneCallerIdParser::finish() {
    const std::string_view s(buf_.data(), size_);
    const char end = s.back();
    const std::string_view body = s.substr(0, s.size() - 1);
    CallerId id;
    id.signalling = settings_.signalling;
    std::size_t pos = 0;

    auto absenceCode = [&](std::string_view code) {
        if (code == "00")
            id.numberAbsence = AbsenceReason::Unavailable;
        else if (code == "10")
            id.numberAbsence = AbsenceReason::Private;
        else
            return false;
        return true;
    };

    if (body.empty())
        return std::nullopt;
    if (body[0] == 'A' || body[0] == 'B') {
        if (body[0] == 'A') {
            pos = 1;
            std::string_view number = digits(body, pos);
            if (end == '#') {
                if (pos != body.size() || number.empty())
                    return std::nullopt;
                id.number = number;
                return id;
            }
            if (settings_.categoryDigit && !number.empty()) {
                id.category = number[0];
                number.remove_prefix(1);
            }
            id.number = number;
            if (pos < body.size() && body[pos] == 'D') {
                ++pos;
                const auto redirect = digits(body, pos);
                if (redirect.empty())
                    return std::nullopt;
                id.redirectingNumber = redirect;
            }
        }
        if (pos < body.size() && body[pos] == 'B') {
            ++pos;
            const auto code = digits(body, pos);
            if (!absenceCode(code) || !id.number.empty())
                return std::nullopt;
        }
        if (pos != body.size() || end != 'C')
            return std::nullopt;
        if (id.number.empty() && id.numberAbsence == AbsenceReason::None)
            return std::nullopt;
        return id;
    }
    if (body[0] == 'D') {
        pos = 1;
        const auto number = digits(body, pos);
        if (pos != body.size() || number.empty())
            return std::nullopt;
        if (end == 'C') {
            id.number = number;
            return id;
        }
        if (number == "1")
            id.numberAbsence = AbsenceReason::Private;
        else if (number == "2")
            id.numberAbsence = AbsenceReason::International;
        else if (number == "3")
            id.numberAbsence = AbsenceReason::Unavailable;
        else
            return std::nullopt;
        return id;
    }
    const auto number = digits(body, pos);
    if (pos != body.size() || end != '#')
        return std::nullopt;
    id.number = number;
    return id;
}

} // namespace quirofone::dsp
