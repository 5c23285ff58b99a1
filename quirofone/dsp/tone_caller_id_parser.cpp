#include "quirofone/dsp/tone_caller_id_parser.h"

#include <algorithm>
#include <string_view>

namespace quirofone::dsp {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isEnd(char c) {
    return c == 'C' || c == '#';
}

// Reads digits from s at pos; empty when there are none.
std::string_view digits(std::string_view s, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < s.size() && isDigit(s[pos]))
        ++pos;
    return s.substr(start, pos - start);
}

} // namespace

void ToneCallerIdParser::advance(std::uint64_t settled) {
    if (size_ > 0 && settled > onsets_[size_ - 1] + settings_.timeoutSamples)
        size_ = 0;
}

std::optional<CallerId> ToneCallerIdParser::digit(char d, std::uint64_t onset) {
    advance(onset);
    if (d == 'A')
        size_ = 0; // a start: whatever came before it never ended
    if (size_ == 0 && isEnd(d))
        return std::nullopt; // an end with nothing before it
    if (size_ == buf_.size()) {
        size_ = 0;
        return std::nullopt;
    }
    buf_[size_] = d;
    onsets_[size_] = onset;
    ++size_;
    if (!isEnd(d))
        return std::nullopt;
    auto id = steadyCadence() ? finish() : std::nullopt;
    size_ = 0;
    return id;
}

// The gaps between onsets of one message are its period give or take the detector's half
// window; a symbol lost in noise leaves one of about two periods, and a symbol found twice one
// of about half. Against the median gap, 1.6 times apart tells the two kinds apart at every
// cadence down to 40 ms on and off.
bool ToneCallerIdParser::steadyCadence() const {
    std::array<std::uint64_t, 31> gaps;
    const std::size_t n = size_ - 1;
    for (std::size_t i = 0; i < n; ++i)
        gaps[i] = onsets_[i + 1] - onsets_[i];
    if (n < 2)
        return true;
    std::sort(gaps.begin(), gaps.begin() + n);
    const std::uint64_t median = gaps[(n - 1) / 2];
    return 5 * gaps[n - 1] <= 8 * median && 5 * median <= 8 * gaps[0];
}

std::optional<CallerId> ToneCallerIdParser::finish() const {
    const std::string_view s(buf_.data(), size_);
    const char end = s.back();
    const std::string_view body = s.substr(0, s.size() - 1);
    CallerId id;
    id.signalling = settings_.signalling;
    std::size_t pos = 0;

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
            AbsenceReason reason = AbsenceReason::None;
            if (code == "00")
                reason = AbsenceReason::Unavailable;
            else if (code == "10")
                reason = AbsenceReason::Private;
            else
                return std::nullopt;
            // The number, when there is one, is what is shown; the code only says why it is
            // missing.
            if (id.number.empty())
                id.numberAbsence = reason;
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
