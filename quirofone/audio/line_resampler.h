#pragma once

// Line audio from any rate and channel count: interleaved frames mixed down to mono, resampled
// to the line rate and scaled to 16-bit samples. Floats are full scale at 1.0, as libsndfile and
// libpulse hand them over, so 16-bit sources come back sample for sample. One converter for sound
// files and live devices alike, fed a piece at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace quirofone::audio {

// Interleaved frames of `channels` averaged into `mono`, one value a frame.
void mixDown(std::span<const float> frames, std::size_t channels, std::span<float> mono);
std::int16_t toLineSample(float v);

class LineResampler {
public:
    LineResampler();
    ~LineResampler();
    LineResampler(LineResampler&&) noexcept;
    LineResampler& operator=(LineResampler&&) noexcept;

    // Converts from `rate` Hz from now on, forgetting what it held; false, with error(), when
    // that rate cannot be converted. Line-rate audio passes through untouched until a
    // correction is asked for.
    bool setInputRate(int rate);

    struct Step {
        std::size_t used = 0; // of the input
        std::size_t made = 0; // of the output
    };
    // Converts what it can of `in` into `out`. `end`: nothing follows `in`, so what the
    // converter still holds comes out too (call until it makes nothing). A failure makes
    // nothing and sets error().
    Step process(std::span<const float> in, std::span<std::int16_t> out, bool end = false);

    // For an input whose clock runs a little fast or slow against the board's: the ratio is
    // scaled by 1 + correction (a few thousandths at most), smoothly from one call to the next.
    void setCorrection(double correction);
    // Back to the first sample: what it held is dropped.
    void reset();
    const std::string& error() const { return error_; }

private:
    bool start();

    SRC_STATE* state_ = nullptr;
    int rate_ = 0;
    double ratio_ = 1.0;
    double correction_ = 0.0;
    std::vector<float> scratch_;
    std::string error_;
};

} // namespace quirofone::audio
