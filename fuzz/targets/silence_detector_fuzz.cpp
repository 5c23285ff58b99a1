// The silence detector on any audio, threshold and hold times (any int, the largest
// included): silences begin and end in turn, within the audio given, and do not depend on the
// blocks the audio came in.

#include "fuzz/support/block_size_oracle.h"

#include "quirofone/dsp/silence_detector.h"

#include <utility>

using namespace quirofone::dsp;
using bina::fuzz::check;

namespace {

SilenceSettings silenceSettings(const CallerIdReceiverSettings& s) {
    return {s.silenceThresholdDbm0, s.silenceOnMs, s.silenceOffMs};
}

struct Listener {
    explicit Listener(const CallerIdReceiverSettings& s)
        : detector(silenceSettings(s)) {}
    void apply(const CallerIdReceiverSettings& s) { detector.setSettings(silenceSettings(s)); }
    void ring(bool) {}
    void feed(std::span<const std::int16_t> x) { detector.feed(x); }
    void drain() {
        SilenceEvent e;
        while (detector.poll(e)) {
            check(e.silent != silent, "a silence that begins twice or ends twice");
            check(e.sample <= detector.sampleTime() && e.sample >= last,
                  "a silence out of order or after the audio given");
            silent = e.silent;
            last = e.sample;
            events.emplace_back(e.silent, e.sample);
        }
        check(detector.silent() == silent, "the state and the events disagree");
    }
    // Sixteen events: more than one block of the oracle's can hold.
    bool complete() const { return true; }

    SilenceDetector detector;
    std::vector<std::pair<bool, std::uint64_t>> events;
    bool silent = false;
    std::uint64_t last = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bina::fuzz::checkBlockSizeIndependence<Listener>(data, size, 1024);
    return 0;
}
