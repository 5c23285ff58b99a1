#pragma once

// What the DTMF and MF targets share: a listener on a digit detector for the block-size oracle.
// `Kind` makes the detector from the settings, applies new ones, and names its symbols.

#include "fuzz/support/fuzz_bytes.h"

#include "quirofone/dsp/caller_id_receiver.h"
#include "quirofone/dsp/digit_detector.h"

#include <string_view>
#include <tuple>
#include <vector>

namespace bina::fuzz {

template <class Detector, class Kind> struct DigitListener {
    explicit DigitListener(const quirofone::dsp::CallerIdReceiverSettings& s)
        : detector(Kind::make(s)) {}
    void apply(const quirofone::dsp::CallerIdReceiverSettings& s) { Kind::apply(detector, s); }
    void ring(bool) {}
    void feed(std::span<const std::int16_t> x) { detector.feed(x); }
    void drain() {
        quirofone::dsp::DigitEvent e;
        while (detector.poll(e)) {
            check(e.digit != '\0' && Kind::kSymbols.find(e.digit) != std::string_view::npos,
                  "a digit that is no symbol of the detector's");
            check(e.onset <= e.detected && e.detected <= detector.sampleTime(),
                  "a digit recognised before it began or after the audio given");
            events.emplace_back(e.digit, e.onset, e.detected);
        }
    }
    // The detector's queue holds far more digits than one block of the oracle's can carry.
    bool complete() const { return true; }

    Detector detector;
    std::vector<std::tuple<char, std::uint64_t, std::uint64_t>> events;
};

} // namespace bina::fuzz
