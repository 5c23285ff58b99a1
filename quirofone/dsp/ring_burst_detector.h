#pragma once

// Rings heard in line audio, for a line whose ringing reaches us only as sound (a coupler's
// audio output): a ring is a burst of at least kMinBurstMs in which the power of every
// kWindowMs window, measured every kHopMs, stays at or above a level that no caller-ID signal
// reaches. Caller ID reaches a line at -6 dBm0 at the very most (a DTMF pair of -9 dBm0 tones;
// FSK is sent near -13.5 dBm0), while ringing through a coupler comes out far stronger, usually
// clipped: the default level, -3 dBm0, lies between them, and a 0 dBm0 ring tone passes it
// with room to spare. The burst is counted from its first loud window, so a burst of 400 ms
// is told from one of 350 ms to within about a window.

#include "quirofone/dsp/fixed_queue.h"

#include <array>
#include <cstdint>
#include <span>

namespace quirofone::dsp {

class RingBurstDetector {
public:
    static constexpr double kDefaultLevelDbm0 = -3.0;
    static constexpr int kWindowMs = 50;
    static constexpr int kHopMs = 10;
    static constexpr int kMinBurstMs = 400;

    // The line rings from `sample` on (the burst has lasted kMinBurstMs then), or no longer.
    struct Change {
        std::uint64_t sample = 0;
        bool ringing = false;
    };

    explicit RingBurstDetector(double levelDbm0 = kDefaultLevelDbm0);

    // Any block length, including zero.
    void feed(std::span<const std::int16_t> samples);
    bool poll(Change& change);
    bool ringing() const { return ringing_; }
    // Samples fed since construction or reset().
    std::uint64_t sampleTime() const { return time_; }
    void reset();

private:
    static constexpr std::size_t kHop = 80; // samples
    static constexpr std::size_t kHopsPerWindow = kWindowMs / kHopMs;

    void endOfHop();

    double threshold_; // mean square over a window
    std::array<double, kHopsPerWindow> hops_{};
    std::size_t hopIndex_ = 0;
    std::uint64_t hopsSeen_ = 0;
    double hopSum_ = 0.0;
    std::size_t inHop_ = 0;
    std::uint64_t time_ = 0;
    std::uint64_t burstStart_ = 0; // first sample of the first loud window
    bool loud_ = false;
    bool ringing_ = false;
    detail::FixedQueue<Change, 8> changes_;
};

} // namespace quirofone::dsp
