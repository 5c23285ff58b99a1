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
