/*
 * Averages interleaved frames to mono and turns mono floats into 16-bit line samples, through
 * libsamplerate when a converter exists and by plain scaling when none does. setInputRate() comes
 * first and decides which; a non-zero correction creates the converter later. process() then
 * reports how much it used and made, so the caller can offer the unused input again.
 */
#include "quirofone/audio/line_resampler.h"

#include "quirofone/dsp/sample_rate.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quirofone::audio {

void mixDown(std::span<const float> frames, std::size_t channels, std::span<float> mono) {
    // A trailing partial frame is dropped: 7 floats of 2 channels give 3 values. `channels` must
    // be at least 1, as it divides.
    const std::size_t n = std::min(mono.size(), frames.size() / channels);
    for (std::size_t i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            sum += frames[i * channels + c];
        mono[i] = sum / static_cast<float>(channels);
    }
}

// 0.5 gives 16384 and -1.0 gives -32768, but 1.0 would give 32768, one too many, and is clamped to
// 32767.
std::int16_t toLineSample(float v) {
    return static_cast<std::int16_t>(std::clamp(std::lround(v * 32768.0f), -32768L, 32767L));
}

LineResampler::LineResampler() = default;

LineResampler::~LineResampler() {
    if (state_)
        src_delete(state_);
}

// The source's state becomes null, so that only one of the two deletes the converter.
LineResampler::LineResampler(LineResampler&& other) noexcept
    : state_(std::exchange(other.state_, nullptr))
    , rate_(other.rate_)
    , ratio_(other.ratio_)
    , correction_(other.correction_)
    , scratch_(std::move(other.scratch_))
    , error_(std::move(other.error_)) {}

LineResampler& LineResampler::operator=(LineResampler&& other) noexcept {
    if (this != &other) {
        if (state_)
            src_delete(state_);
        state_ = std::exchange(other.state_, nullptr);
        rate_ = other.rate_;
        ratio_ = other.ratio_;
        correction_ = other.correction_;
        scratch_ = std::move(other.scratch_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool LineResampler::start() {
    int e = 0;
    state_ = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &e);
    if (!state_)
        error_ = src_strerror(e);
    return state_ != nullptr;
}

bool LineResampler::setInputRate(int rate) {
    if (state_)
        src_delete(state_);
    state_ = nullptr;
    error_.clear();
    rate_ = rate;
    correction_ = 0.0;
    // Output rate over input rate, as libsamplerate wants it: input at twice the line rate gives
    // 0.5.
    ratio_ = rate > 0 ? static_cast<double>(dsp::kSampleRate) / rate : 0.0;
    if (rate < 1 || !src_is_valid_ratio(ratio_)) {
        error_ = "a rate of " + std::to_string(rate) + " Hz cannot be converted";
        return false;
    }
    return rate == dsp::kSampleRate || start();
}

void LineResampler::setCorrection(double correction) {
    correction_ = correction;
    // Once made, the converter stays even when the correction returns to zero, until
    // setInputRate() is called again.
    if (!state_ && correction != 0.0 && rate_ > 0)
        start();
}

void LineResampler::reset() {
    if (state_)
        src_reset(state_);
}

LineResampler::Step LineResampler::process(std::span<const float> in, std::span<std::int16_t> out,
                                           bool end) {
    if (!state_) {
        // Nothing is held back here, so `end` needs no handling; before a rate is set, nothing is
        // used or made.
        const std::size_t n = rate_ > 0 ? std::min(in.size(), out.size()) : 0;
        std::transform(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n), out.begin(),
                       toLineSample);
        return {n, n};
    }
    scratch_.resize(std::max(scratch_.size(), out.size()));
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = static_cast<long>(in.size());
    data.data_out = scratch_.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio_ * (1.0 + correction_);
    data.end_of_input = end ? 1 : 0;
    if (const int e = src_process(state_, &data)) {
        error_ = src_strerror(e);
        return {};
    }
    const auto made = static_cast<std::size_t>(data.output_frames_gen);
    std::transform(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(made),
                   out.begin(), toLineSample);
    return {static_cast<std::size_t>(data.input_frames_used), made};
}

} // namespace quirofone::audio
