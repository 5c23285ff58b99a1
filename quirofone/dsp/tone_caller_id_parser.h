#pragma once

// Caller ID carried by DTMF or MF digits. Forms recognised (S = start, E = end):
//   A<number>C            number (Brazil, before the first ring; with categoryDigit the first
//                         digit after A is the caller's category)
//   A<number>D<number>C   number and redirecting number
//   A...B00C / B00C       number unavailable;  B10 -> private (B field may follow a number)
//   A<number>#            number
//   D1# / D2# / D3#       no number: private / international / unavailable
//   D<number>C            number
//   <number>#             number, no start symbol
// A message is dropped when more than the inter-digit timeout passes between two of its
// digits, when it grows past 32 symbols, or when its symbols fit none of the forms.

#include "quirofone/dsp/caller_id.h"
#include "quirofone/dsp/sample_rate.h"

#include <array>
#include <cstdint>
#include <optional>

namespace quirofone::dsp {

class ToneCallerIdParser {
public:
    struct Settings {
        Signalling signalling = Signalling::Dtmf;
        bool categoryDigit = false;
        std::uint64_t timeoutSamples = samplesFromMs(500);
    };

    ToneCallerIdParser() = default;
    explicit ToneCallerIdParser(const Settings& settings)
        : settings_(settings) {}
    void setSettings(const Settings& settings) { settings_ = settings; }
    const Settings& settings() const { return settings_; }
    void reset() { size_ = 0; }

    // A digit that came on at sample time `t`; returns a caller ID when it completes one.
    std::optional<CallerId> digit(char d, std::uint64_t t);
    // Lets the timeout run out without a new digit.
    void advance(std::uint64_t now);
    bool inProgress() const { return size_ > 0; }

private:
    std::optional<CallerId> finish();

    Settings settings_;
    std::array<char, 32> buf_{};
    std::size_t size_ = 0;
    std::uint64_t last_ = 0;
};

} // namespace quirofone::dsp
