#pragma once

// DTMF and MF digit generator: queued digits become tone pairs of a set level, twist and
// cadence.

#include "quirofone/dsp/phasor.h"
#include "quirofone/dsp/signalling.h"
#include "quirofone/dsp/tones.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quirofone::dsp {

struct DigitToneOptions {
    double levelDbm0 = -10.0; // low tone
    double twistDb = 0.0;     // high tone level minus low tone level
    int onSamples = 560;      // 70 ms
    int offSamples = 560;
    // Relative frequency error of each tone, e.g. 0.015 for +1.5 %.
    double lowOffset = 0.0;
    double highOffset = 0.0;
};

class DigitGenerator {
public:
    // Signalling::Mf for MF digits, anything else for DTMF.
    explicit DigitGenerator(Signalling tones = Signalling::Dtmf,
                            const MfFrequencies& mf = MfFrequencies::r2Forward());
    void setOptions(const DigitToneOptions& options) { options_ = options; }
    const DigitToneOptions& options() const { return options_; }

    // Appends digits (each tone then its pause). False, and nothing queued, when a character
    // is not a symbol of this signalling.
    bool queue(std::string_view digits);
    // Appends a pause of n samples.
    void queueSilence(std::size_t n);
    void clear();

    std::size_t generate(std::span<std::int16_t> out);
    bool done() const { return pos_ >= items_.size(); }
    std::size_t remainingSamples() const { return left_; }

private:
    struct Item {
        double lowHz, highHz; // 0 for silence
        double lowAmp, highAmp;
        std::size_t samples;
    };
    void push(const Item& item) {
        items_.push_back(item);
        left_ += item.samples;
    }
    static constexpr std::size_t kNoBlocks = static_cast<std::size_t>(-1);

    Signalling tones_;
    MfFrequencies mf_;
    DigitToneOptions options_;
    std::vector<Item> items_;
    std::size_t pos_ = 0, done_ = 0;
    std::size_t left_ = 0; // samples still to come
    // Each tone's phase runs on from one digit to the next and stands still in the pauses.
    detail::Phasor low_, high_;
    detail::PhasorBlock lowBlock_, highBlock_; // the tones of item blocksFor_
    std::size_t blocksFor_ = kNoBlocks;
};

} // namespace quirofone::dsp
