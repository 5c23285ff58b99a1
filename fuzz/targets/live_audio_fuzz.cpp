// Live line audio as a sound server hands it over: fragments of any size, at any rate and
// channel count the converter takes, mixed down and resampled to the line rate, the ratio
// corrected as the device drifts, and rings looked for in what comes out. Without a
// correction the line audio, and the rings in it, do not depend on the fragments' sizes; with
// one, no more audio comes out than the ratio allows.
//
// Input: the rate (a byte choosing a common one, or 32 bits of any), channels, a flag for
// corrections, up to 16 fragment sizes (in frames, taken in turn) and a correction each, then
// the frames, as 16-bit samples.

#include "fuzz/support/fuzz_bytes.h"

#include "quirofone/audio/line_resampler.h"
#include "quirofone/dsp/ring_burst_detector.h"
#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

using namespace quirofone;
using bina::fuzz::ByteReader;
using bina::fuzz::check;

namespace {

constexpr int kRates[] = {8000, 16000, 44100, 48000, 11025, 96000, 22050, 7999};

struct Fragment {
    std::size_t frames;
    double correction;
};

struct Line {
    std::vector<std::int16_t> audio;
    std::vector<std::tuple<std::uint64_t, bool>> rings;
};

// The frames through mixDown, the resampler and the ring detector, `fragments` taken in turn;
// with `whole`, the frames in one fragment, uncorrected.
Line play(int rate, std::size_t channels, std::span<const float> frames,
          const std::vector<Fragment>& fragments, bool whole) {
    audio::LineResampler resampler;
    check(resampler.setInputRate(rate), "a rate that was taken is refused");
    dsp::RingBurstDetector rings;
    Line line;
    std::vector<float> mono;
    std::vector<std::int16_t> out(4096);
    auto convert = [&](std::span<const float> in, bool end) {
        for (std::size_t used = 0;;) {
            const auto step = resampler.process(in.subspan(used), out, end);
            check(step.used <= in.size() - used && step.made <= out.size(),
                  "the converter used or made more than it was given room for");
            used += step.used;
            const auto made = std::span(out).first(step.made);
            line.audio.insert(line.audio.end(), made.begin(), made.end());
            rings.feed(made);
            for (dsp::RingBurstDetector::Change c; rings.poll(c);)
                line.rings.emplace_back(c.sample, c.ringing);
            if (step.used == 0 && step.made == 0)
                break;
        }
    };
    const std::size_t total = frames.size() / channels;
    for (std::size_t at = 0, k = 0; at < total; ++k) {
        const Fragment f = whole ? Fragment{total, 0.0} : fragments[k % fragments.size()];
        const std::size_t n = std::min(std::max<std::size_t>(f.frames, 1), total - at);
        resampler.setCorrection(f.correction);
        mono.resize(n);
        audio::mixDown(frames.subspan(at * channels, n * channels), channels, mono);
        convert(mono, false);
        at += n;
    }
    convert({}, true);
    check(resampler.error().empty(), "the converter failed");
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    const std::uint8_t pick = in.u8();
    const int rate = pick < std::size(kRates) ? kRates[pick] : static_cast<int>(in.u32() % 400000);
    const std::size_t channels = 1 + in.u8() % 8;
    const bool corrected = in.flag();
    std::vector<Fragment> fragments;
    for (std::size_t n = 1 + in.u8() % 16; n > 0; --n) {
        const std::size_t frames = in.u16() % 8192;
        const double correction = corrected ? static_cast<std::int8_t>(in.u8()) / 127.0 * 0.005 : 0;
        fragments.push_back({frames, correction});
    }
    const auto samples = in.samples();
    std::vector<float> frames(samples.size());
    std::transform(samples.begin(), samples.end(), frames.begin(),
                   [](std::int16_t v) { return static_cast<float>(v) / 32768.0f; });

    audio::LineResampler probe;
    if (!probe.setInputRate(rate))
        return 0; // refused with its reason; nothing to play
    const Line own = play(rate, channels, frames, fragments, false);
    const double ratio = static_cast<double>(dsp::kSampleRate) / rate;
    const double input = static_cast<double>(frames.size() / channels);
    check(static_cast<double>(own.audio.size()) <= input * ratio * 1.006 + 64,
          "more line audio than the ratio allows");
    if (!corrected) {
        const Line reference = play(rate, channels, frames, fragments, true);
        check(own.audio == reference.audio, "the line audio depends on the fragments' sizes");
        check(own.rings == reference.rings, "the rings depend on the fragments' sizes");
    }
    return 0;
}
