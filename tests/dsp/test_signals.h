#pragma once

// Helpers shared by the signal-processing tests: make a signal, run a detector over it.

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/dtmf_detector.h"
#include "quirofone/dsp/level.h"
#include "quirofone/dsp/mf_detector.h"
#include "quirofone/dsp/noise_generator.h"
#include "quirofone/dsp/sample_rate.h"
#include "quirofone/dsp/tone_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quirofone::dsp::test {

using Samples = std::vector<std::int16_t>;

// What the generators send, in the five ways the exchange does.
inline constexpr SignalKind kDtmf{Signalling::Dtmf}, kMf{Signalling::Mf};
inline constexpr SignalKind kBell202Sdmf{Signalling::Bell202, MessageFormat::Sdmf};
inline constexpr SignalKind kBell202{Signalling::Bell202, MessageFormat::Mdmf};
inline constexpr SignalKind kV23{Signalling::V23, MessageFormat::Mdmf};

inline Samples silence(std::size_t n) {
    return Samples(n, 0);
}

inline void append(Samples& a, const Samples& b) {
    a.insert(a.end(), b.begin(), b.end());
}

inline Samples digitTones(std::string_view digits, const DigitToneOptions& o,
                          Signalling type = Signalling::Dtmf,
                          const MfFrequencies& mf = MfFrequencies::r2Forward()) {
    DigitGenerator g(type, mf);
    g.setOptions(o);
    if (!g.queue(digits))
        return {};
    Samples out(g.remainingSamples());
    out.resize(g.generate(out));
    return out;
}

inline DigitToneOptions tones(double levelDbm0, int onMs = 70, int offMs = 70,
                              double twistDb = 0.0) {
    DigitToneOptions o;
    o.levelDbm0 = levelDbm0;
    o.twistDb = twistDb;
    o.onSamples = static_cast<int>(samplesFromMs(onMs));
    o.offSamples = static_cast<int>(samplesFromMs(offMs));
    return o;
}

// Adds a sine (saturating).
inline void addSine(Samples& x, double hz, double dbm0, double phase = 0.0) {
    const double a = sineAmplitude(dbm0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = x[i] + a * std::sin(2.0 * std::numbers::pi * hz * i / kSampleRate + phase);
        x[i] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
}

inline void addNoise(Samples& x, double dbm0, std::uint64_t seed = 7) {
    NoiseGenerator n(dbm0, seed);
    n.add(x);
}

// Level of the samples that are not exactly 0: a signal's power while it is on.
inline double activeLevelDbm0(std::span<const std::int16_t> x) {
    double sum = 0;
    std::size_t n = 0;
    for (const std::int16_t v : x)
        if (v != 0) {
            sum += static_cast<double>(v) * v;
            ++n;
        }
    return n ? meanSquareToDbm0(sum / static_cast<double>(n)) : -200.0;
}

// White noise over the whole signal, snrDb under its power while it is on (both tones of a
// digit together), silences included.
inline void addNoiseAtSnr(Samples& x, double snrDb, std::uint64_t seed = 7) {
    addNoise(x, activeLevelDbm0(x) - snrDb, seed);
}

// A line's rumble: white noise through a one-pole low-pass (the nearer `pole` is to 1, the more
// of its power lies at the lowest frequencies), snrDb under the signal's power while it is on,
// over the whole band as for white noise.
inline void addLowHeavyNoiseAtSnr(Samples& x, double snrDb, double pole, std::uint64_t seed = 7) {
    const double target = dbm0ToMeanSquare(activeLevelDbm0(x) - snrDb);
    Samples white(x.size(), 0);
    addNoise(white, -10, seed);
    std::vector<double> y(x.size());
    double state = 0, sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        state += (1.0 - pole) * (white[i] - state);
        y[i] = state;
        sum += state * state;
    }
    const double gain = std::sqrt(target * static_cast<double>(x.size()) / sum);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] =
            static_cast<std::int16_t>(std::clamp(std::lround(x[i] + gain * y[i]), -32768L, 32767L));
}

// The signal's echo, gainDb under it and delayMs later, mixed in (saturating).
inline void addEcho(Samples& x, double gainDb, int delayMs) {
    const std::size_t d = samplesFromMs(delayMs);
    const double g = std::pow(10.0, gainDb / 20.0);
    for (std::size_t i = x.size(); i-- > d;)
        x[i] = static_cast<std::int16_t>(
            std::clamp(std::lround(x[i] + g * x[i - d]), -32768L, 32767L));
}

// Mains hum: the fundamental at dbm0 and its second to fourth harmonics 20, 26 and 30 dB under
// it.
inline void addHum(Samples& x, double mainsHz, double dbm0) {
    static constexpr double kUnderDb[] = {0, 20, 26, 30};
    for (int h = 1; h <= 4; ++h)
        addSine(x, mainsHz * h, dbm0 - kUnderDb[h - 1], h);
}

// Music that is hard on a two-tone detector: a melody doubled a third or a sixth above (two
// pure tones at once, in equal temperament some of them within 2 % of digit frequencies),
// legato with a rest now and then, over a held bass from E2 up, with or without tremolo and a
// few harmonics, each ten seconds at a level from -25 to -10 dBm0.
inline Samples harmonisedMusic(double seconds, std::uint64_t seed) {
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto below = [&state](int n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % static_cast<std::uint64_t>(n));
    };
    static constexpr int kMajor[] = {0, 2, 4, 5, 7, 9, 11};
    auto note = [](int degree, int root) {
        return root + 12 * (degree / 7) + kMajor[degree % 7];
    };
    auto hz = [](int midi) {
        return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    };
    const std::size_t total = static_cast<std::size_t>(seconds * kSampleRate);
    std::vector<double> mix(total, 0.0);
    std::array<double, 4> phase{};
    for (std::size_t t = 0; t < total;) {
        const int root = 60 + below(12);
        int bass = root - 24 + kMajor[below(7)];
        if (bass < 40)
            bass += 12; // E2 (82 Hz) and up: lower than that a telephone line does not carry
        const double tremoloHz = below(2) ? 5.0 : 0.0;
        const int harmonics = 1 + below(3);
        for (int n = 8 + below(8); n > 0 && t < total; --n) {
            const int degree = 7 + below(10);
            const int melody = note(degree, root),
                      harmony = note(degree + (below(2) ? 2 : 5), root);
            const bool rest = below(6) == 0;
            const std::array<double, 4> f{hz(melody), hz(harmony), hz(bass), hz(bass + 12)};
            const std::array<double, 4> a{rest ? 0.0 : 1.0, rest ? 0.0 : 0.8, 0.5, 0.25};
            const std::size_t len = samplesFromMs(120 + 60 * below(6));
            for (std::size_t i = 0; i < len && t < total; ++i, ++t) {
                const double am =
                    1.0 -
                    0.15 * (1.0 + std::sin(2 * std::numbers::pi * tremoloHz * t / kSampleRate));
                double v = 0;
                for (int k = 0; k < 4; ++k) {
                    phase[k] += 2 * std::numbers::pi * f[k] / kSampleRate;
                    for (int h = 1; h <= harmonics; ++h)
                        v += a[k] / (h * h) * std::sin(h * phase[k]) * (k < 2 ? am : 1.0);
                }
                mix[t] = v;
            }
        }
    }
    Samples out(total);
    const std::size_t stretch = samplesFromMs(10'000);
    for (std::size_t from = 0; from < total; from += stretch) {
        const std::size_t to = std::min(total, from + stretch);
        double sq = 0;
        for (std::size_t i = from; i < to; ++i)
            sq += mix[i] * mix[i];
        const double rms = std::sqrt(sq / static_cast<double>(to - from)) + 1e-9;
        const double gain = rmsAmplitude(-25.0 + 15.0 * below(1000) / 1000.0) / rms;
        for (std::size_t i = from; i < to; ++i)
            out[i] =
                static_cast<std::int16_t>(std::clamp(std::lround(mix[i] * gain), -32768L, 32767L));
    }
    return out;
}

// Feeds in uneven blocks so that block boundaries are exercised too.
template <class Detector> std::string detect(Detector& d, std::span<const std::int16_t> x) {
    static constexpr std::size_t kBlocks[] = {160, 1, 37, 256, 80, 3};
    std::string out;
    std::size_t i = 0, b = 0;
    while (i < x.size()) {
        const std::size_t n = std::min(kBlocks[b++ % std::size(kBlocks)], x.size() - i);
        d.feed(x.subspan(i, n));
        i += n;
        DigitEvent e;
        while (d.poll(e))
            out += e.digit;
    }
    // Let a last digit end.
    const Samples tail(400, 0);
    d.feed(tail);
    DigitEvent e;
    while (d.poll(e))
        out += e.digit;
    return out;
}

inline std::string detectDtmf(std::span<const std::int16_t> x,
                              const DigitDetectorSettings& s = {}) {
    DtmfDetector d(s);
    return detect(d, x);
}

inline std::string detectMf(std::span<const std::int16_t> x, const MfDetectorSettings& s = {}) {
    MfDetector d(s);
    return detect(d, x);
}

// Edit distance: substitutions, misses and extras all count as one error.
inline std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

inline std::string randomDigits(std::size_t n, std::string_view alphabet, std::uint64_t seed) {
    std::string s;
    std::uint64_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        s += alphabet[(x >> 33) % alphabet.size()];
    }
    return s;
}

} // namespace quirofone::dsp::test
