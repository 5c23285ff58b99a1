#include "quirofone/dsp/silence_detector.h"

#include "quirofone/dsp/level.h"
#include "quirofone/dsp/sample_rate.h"

#include <algorithm>

namespace quirofone::dsp {

// Counted in 64 bits: the sample count of a hold time past 268,435,455 ms does not fit an int,
// while its count of 10 ms blocks always does.
int SilenceDetector::holdBlocks(int ms) {
    return static_cast<int>(std::max<std::uint64_t>(1, (samplesFromMs(ms) + kBlock - 1) / kBlock));
}

SilenceDetector::SilenceDetector(const SilenceSettings& settings) {
    setSettings(settings);
}

void SilenceDetector::setSettings(const SilenceSettings& settings) {
    settings_ = settings;
    threshold_ = dbm0ToMeanSquare(settings.thresholdDbm0) * kBlock;
    onBlocks_ = holdBlocks(settings.onMs);
    offBlocks_ = holdBlocks(settings.offMs);
}

void SilenceDetector::reset() {
    sum_ = 0;
    n_ = 0;
    silent_ = false;
    run_ = 0;
    runStart_ = time_ = 0;
    events_.clear();
}

void SilenceDetector::feed(std::span<const std::int16_t> samples) {
    for (std::size_t i = 0; i < samples.size();) {
        const std::size_t take = std::min<std::size_t>(samples.size() - i, kBlock - n_);
        // In integers, exact as the double it goes into, and free of its serial adds.
        std::int64_t s = 0;
        for (std::size_t j = 0; j < take; ++j) {
            const std::int32_t v = samples[i + j];
            s += v * v;
        }
        sum_ += static_cast<double>(s);
        n_ += static_cast<int>(take);
        time_ += take;
        i += take;
        if (n_ == kBlock)
            block();
    }
}

void SilenceDetector::block() {
    const bool quiet = sum_ < threshold_;
    const std::uint64_t start = time_ - kBlock;
    sum_ = 0;
    n_ = 0;
    if (quiet == silent_) {
        run_ = 0;
        return;
    }
    if (run_++ == 0)
        runStart_ = start;
    if (run_ >= (silent_ ? offBlocks_ : onBlocks_)) {
        silent_ = quiet;
        run_ = 0;
        events_.push({silent_, runStart_});
    }
}

} // namespace quirofone::dsp
