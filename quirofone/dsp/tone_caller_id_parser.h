#pragma once

// Caller ID carried by DTMF or MF digits. Forms recognised:
//   A<number>[D<redirecting>][B<code>]C   each field may be left out, but not all of them;
//                                          code 00: number unavailable, 10: private. With a
//                                          number, the number is reported and the code is not.
//                                          With categoryDigit the first digit after A is the
//                                          caller's category.
//   B<code>C                               number unavailable (00) or private (10)
//   A<number>#                             number
//   D1# / D2# / D3#                        no number: private / international / unavailable
//   D<number>C                             number
//   <number>#                              number, no start symbol
// The forms carry no checksum, but their symbols come at a steady cadence: a message whose gaps
// between onsets differ (a symbol lost in noise leaves a gap of two) is malformed and dropped,
// as is one that grows past 32 symbols, has more than the inter-digit timeout between two of
// its symbols, or fits none of the forms. An A while a message is in progress begins a new one.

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

    // A digit that came on at sample time `onset`; returns a caller ID when it completes one.
    std::optional<CallerId> digit(char d, std::uint64_t onset);
    // No digit with an onset before `settled` is still to come: lets the timeout run out.
    void advance(std::uint64_t settled);
    bool inProgress() const { return size_ > 0; }

private:
    std::optional<CallerId> finish() const;
    bool steadyCadence() const;

    Settings settings_;
    std::array<char, 32> buf_{};
    std::array<std::uint64_t, 32> onsets_{};
    std::size_t size_ = 0;
};

} // namespace quirofone::dsp
