/*
 * Queued symbols are resolved to frequencies and amplitudes at once, so later option changes touch
 * only later digits. generate() then walks the items over any number of calls: pos_ is the current
 * item, done_ the samples already taken from it. Played items stay in the list until clear().
 */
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
    // Collected aside, so an unknown character leaves items_ and left_ untouched.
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
        // A low offset of 0.015 turns 697 Hz into about 707.5 Hz. Negative durations count as
        // zero.
        add.push_back({fl * (1.0 + options_.lowOffset), fh * (1.0 + options_.highOffset), low, high,
                       static_cast<std::size_t>(std::max(0, options_.onSamples))});
        add.push_back({0, 0, 0, 0, static_cast<std::size_t>(std::max(0, options_.offSamples))});
    }
    for (const Item& it : add)
        push(it);
    return true;
}

void DigitGenerator::queueSilence(std::size_t n) {
    push({0, 0, 0, 0, n});
}

void DigitGenerator::clear() {
    items_.clear();
    pos_ = done_ = left_ = 0;
    // Indexes start again at 0 after this; a stale blocksFor_ could match a new item and play it
    // at the old frequencies.
    blocksFor_ = kNoBlocks;
}

// Returns fewer samples than asked when the queue runs out, leaving the rest of out unwritten. One
// digit at 560 + 560 samples into a buffer of 800 gives the tone and 240 of pause, with left_ at
// 320.
std::size_t DigitGenerator::generate(std::span<std::int16_t> out) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    constexpr int kBlock = detail::PhasorBlock::kSize;
    std::size_t written = 0;
    while (written < out.size() && pos_ < items_.size()) {
        const Item& it = items_[pos_];
        // Zero for an empty item, which the test at the loop's end then steps past.
        const std::size_t n = std::min(out.size() - written, it.samples - done_);
        std::int16_t* o = out.data() + written;
        if (it.lowHz > 0) {
            // Set up once per item: a call that resumes mid-tone keeps its blocks.
            if (blocksFor_ != pos_) {
                low_.normalise();
                high_.normalise();
                lowBlock_ = {kTwoPi * it.lowHz / kSampleRate, it.lowAmp};
                highBlock_ = {kTwoPi * it.highHz / kSampleRate, it.highAmp};
                blocksFor_ = pos_;
            }
            std::size_t j = 0;
            for (; j + kBlock <= n; j += kBlock) {
                double v[kBlock] = {};
                lowBlock_.add(low_, v, kBlock);
                highBlock_.add(high_, v, kBlock);
                toPcm16x8(v, o + j);
            }
            if (j < n) {
                const int m = static_cast<int>(n - j);
                double v[kBlock] = {};
                lowBlock_.add(low_, v, m);
                highBlock_.add(high_, v, m);
                for (int k = 0; k < m; ++k)
                    o[j + static_cast<std::size_t>(k)] = toPcm16(v[k]);
            }
        } else {
            std::fill_n(o, n, std::int16_t{0});
        }
        written += n;
        done_ += n;
        left_ -= n;
        if (done_ == it.samples) {
            ++pos_;
            done_ = 0;
        }
    }
    return written;
}

} // namespace quirofone::dsp
