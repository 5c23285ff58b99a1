#pragma once

// What the DTMF and MF detectors share: their settings, their events, the timing that turns
// per-window decisions into digits, and the loop from the filter bank's windows to queued digits.

#include "quirofone/dsp/fixed_queue.h"
#include "quirofone/dsp/tone_bank.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quirofone::dsp {

struct DigitDetectorSettings {
    // Low tone louder than the high one by up to twist1Db; high louder by up to
    // reverseTwistDb(twist1Db) (see caller_id_receiver.h).
    double twist1Db = 10.0;
    // Each tone must exceed every other tone of its group by this margin (dB); 0 = no check.
    double marginDb = 0.0;
    // Minimum level of each of the two tones.
    double minLevelDbm0 = -30.0;
};

// Reverse twist (high tone louder) allowed for a twist1 setting: receivers tolerate less of it,
// since line loss attenuates the high group. It is twist1 - 4 dB, at least 1 dB and at most
// twist1; e.g. twist1 = 8 dB lets the low tone be 8 dB louder and the high tone 4 dB louder.
double reverseTwistDb(double twist1Db);

// The settings as power ratios, applied to the two strongest tones of a window.
struct ToneLimits {
    float minPower = 0;     // least mean square of each tone
    float normalTwist = 0;  // low tone over high tone, at most
    float reverseTwist = 0; // high tone over low tone, at most
    float margin = 0;       // each tone over every other tone of its group, at least; 0: no check

    static ToneLimits from(const DigitDetectorSettings& settings);

    // Both tones loud enough, and neither louder than the twist allows.
    bool levelsPass(float low, float high) const {
        return low >= minPower && high >= minPower && low <= high * normalTwist &&
               high <= low * reverseTwist;
    }
};

struct DigitEvent {
    char digit = '\0';
    std::uint64_t onset = 0;    // sample time the tone began (to within a half window)
    std::uint64_t detected = 0; // sample time it was recognised
};

namespace detail {

// A digit is on once the same decision held for `onWindows` windows in a row, and off once
// `offWindows` windows in a row did not show it.
class DigitTimer {
public:
    void configure(int onWindows, int offWindows) {
        on_ = onWindows;
        off_ = offWindows;
        reset();
    }
    void reset() {
        current_ = candidate_ = '\0';
        run_ = misses_ = 0;
        runStart_ = 0;
    }
    char current() const { return current_; }
    // Whether update(hit) would turn a digit on.
    bool wouldStart(char hit) const {
        return current_ == '\0' && hit != '\0' && (hit == candidate_ ? run_ + 1 : 1) >= on_;
    }

    // Returns the digit that has just come on, or '\0'.
    char update(char hit, std::uint64_t windowStart, std::uint64_t& onset) {
        if (current_ != '\0') {
            if (hit == current_) {
                misses_ = 0;
            } else if (++misses_ >= off_) {
                current_ = '\0';
                misses_ = 0;
            }
        }
        if (hit != candidate_) {
            candidate_ = hit;
            run_ = 0;
            runStart_ = windowStart;
        }
        ++run_;
        if (current_ == '\0' && hit != '\0' && run_ >= on_) {
            current_ = hit;
            misses_ = 0;
            onset = runStart_;
            return hit;
        }
        return '\0';
    }

private:
    int on_ = 4, off_ = 2;
    char current_ = '\0', candidate_ = '\0';
    int run_ = 0, misses_ = 0;
    std::uint64_t runStart_ = 0;
};

// A digit detector on the filter bank: each window goes through Detector::classify() (the one
// thing the DTMF and MF detectors do their own way) and the timer; a digit that comes on is
// queued.
template <class Detector> class ToneDigitDetector {
public:
    void reset() {
        bank_.reset();
        timer_.reset();
        events_.clear();
    }
    void feed(std::span<const std::int16_t> samples) {
        bank_.feed(samples, [this](const ToneBank::Window& w) { onWindow(w); });
    }
    bool poll(DigitEvent& event) { return events_.pop(event); }
    char current() const { return timer_.current(); }
    std::uint64_t sampleTime() const { return bank_.time(); }

protected:
    ToneBank bank_;
    DigitTimer timer_;
    FixedQueue<DigitEvent, 32> events_;

private:
    void onWindow(const ToneBank::Window& w) {
        std::uint64_t onset = 0;
        const char hit = static_cast<const Detector&>(*this).classify(w);
        if (const char digit = timer_.update(hit, w.start, onset))
            events_.push({digit, onset, w.start + w.length});
    }
};

} // namespace detail
} // namespace quirofone::dsp
