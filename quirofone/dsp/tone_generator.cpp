#include "quirofone/dsp/tone_generator.h"

#include "quirofone/dsp/level.h"
#include "quirofone/dsp/pcm.h"
#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <numbers>

namespace quirofone::dsp {

DigitGenerator::DigitGenerator(Signalling tones, const MfFrequencies& mf)
    : tones_(tones)
    , mf_(mf) {}

bool DigitGenerator::queue(std::string_view digits) {
    std::vector<Item> add;
    const double low = sineAmplitude(options_.levelDbm0);
    const double high = sineAmplitude(options_.levelDbm0 + options_.twistDb);
    for (char d : digits) {
        double fl = 0, fh = 0;
        if (tones_ != Signalling::Mf) {
            const auto key = dtmfKey(d);
            if (!key)
                return false;
            fl = kDtmfRowHz[key->row];
            fh = kDtmfColumnHz[key->column];
        } else {
            const auto pair = mfPair(d);
            if (!pair)
                return false;
            fl = mf_.hz[pair->low];
            fh = mf_.hz[pair->high];
        }
        add.push_back({fl * (1.0 + options_.lowOffset), fh * (1.0 + options_.highOffset), low, high,
                       static_cast<std::size_t>(std::max(0, options_.onSamples))});
        add.push_back({0, 0, 0, 0, static_cast<std::size_t>(std::max(0, options_.offSamples))});
    }
    items_.insert(items_.end(), add.begin(), add.end());
    return true;
}

void DigitGenerator::queueSilence(std::size_t n) {
    push({0, 0, 0, 0, n});
}

void DigitGenerator::clear() {
    items_.clear();
    pos_ = done_ = 0;
}

std::size_t DigitGenerator::remainingSamples() const {
    std::size_t n = 0;
    for (std::size_t i = pos_; i < items_.size(); ++i)
        n += items_[i].samples;
    return n - done_;
}

std::size_t DigitGenerator::generate(std::span<std::int16_t> out) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    std::size_t written = 0;
    while (written < out.size() && pos_ < items_.size()) {
        const Item& it = items_[pos_];
        const std::size_t n = std::min(out.size() - written, it.samples - done_);
        std::int16_t* o = out.data() + written;
        if (it.lowHz > 0) {
            const auto wl = detail::PhasorStep::ofRadians(kTwoPi * it.lowHz / kSampleRate);
            const auto wh = detail::PhasorStep::ofRadians(kTwoPi * it.highHz / kSampleRate);
            for (std::size_t j = 0; j < n; ++j) {
                o[j] = toPcm16(it.lowAmp * low_.im + it.highAmp * high_.im);
                low_.turn(wl);
                high_.turn(wh);
            }
            low_.normalise();
            high_.normalise();
        } else {
            std::fill_n(o, n, std::int16_t{0});
        }
        written += n;
        done_ += n;
        if (done_ == it.samples) {
            ++pos_;
            done_ = 0;
        }
    }
    return written;
}

} // namespace quirofone::dsp
