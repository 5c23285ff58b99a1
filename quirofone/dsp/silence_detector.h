#pragma once

// Silence detector: the line is silent once its level stayed under the threshold for a while,
// and stops being silent once it stayed above it for a (shorter) while. Levels are measured over
// 10 ms blocks. The line starts out not silent.

#include "quirofone/dsp/fixed_queue.h"

#include <cstdint>
#include <span>

namespace quirofone::dsp {

// Hold times: any int is taken as it is, except that under 10 ms counts as 10 ms.
struct SilenceSettings {
    double thresholdDbm0 = -30.0;
    int onMs = 300;
    int offMs = 20;
};

struct SilenceEvent {
    bool silent = false;
    std::uint64_t sample = 0; // first quiet (or loud) sample of the run that changed the state
};

class SilenceDetector {
public:
    explicit SilenceDetector(const SilenceSettings& settings = {});
    void setSettings(const SilenceSettings& settings);
    const SilenceSettings& settings() const { return settings_; }
    void reset();

    void feed(std::span<const std::int16_t> samples);
    bool poll(SilenceEvent& event) { return events_.pop(event); }
    bool silent() const { return silent_; }
    std::uint64_t sampleTime() const { return time_; }

private:
    static constexpr int kBlock = 80;
    static int holdBlocks(int ms);
    void block();

    SilenceSettings settings_;
    double threshold_ = 0; // sum of squares over a block
    int onBlocks_ = 0, offBlocks_ = 0;
    double sum_ = 0;
    int n_ = 0;
    bool silent_ = false;
    int run_ = 0; // blocks in a row on the other side of the threshold
    std::uint64_t runStart_ = 0, time_ = 0;
    detail::FixedQueue<SilenceEvent, 16> events_;
};

} // namespace quirofone::dsp
