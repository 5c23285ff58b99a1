/*
 * Distorts 16-bit samples in place. Hum, echo and clipping are computed in double and come back
 * through saturate(), so a sum that is too loud stops at the end of the range instead of wrapping
 * round; companding uses spandsp's G.711 conversions.
 */
#include "line_effects.h"

#include "quirofone/dsp/level.h"

#include <spandsp.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fidelity {

namespace {

std::int16_t saturate(double v) {
    return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

} // namespace

void addHum(Samples& x, double mainsHz, double levelDbm0) {
    static constexpr double kHarmonicDb[] = {0, -20, -26, -30};
    const double a = quirofone::dsp::sineAmplitude(levelDbm0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        double v = x[i];
        // Partial h starts h radians on, so the four do not all cross zero together at the first
        // sample.
        for (int h = 0; h < 4; ++h)
            v += a * std::pow(10.0, kHarmonicDb[h] / 20.0) *
                 std::sin(2.0 * std::numbers::pi * mainsHz * (h + 1) * static_cast<double>(i) /
                              kSampleRate +
                          h);
        x[i] = saturate(v);
    }
}

void addEcho(Samples& x, double gainDb, double delayMs) {
    const std::size_t d = static_cast<std::size_t>(delayMs * kSampleRate / 1000.0);
    const double g = std::pow(10.0, gainDb / 20.0);
    // The echo is read from an untouched copy, since reading x would echo the echo as well. A
    // gainDb of -20 gives g = 0.1.
    const Samples dry = x;
    x.resize(x.size() + d, 0);
    for (std::size_t i = 0; i < dry.size(); ++i)
        x[i + d] = saturate(x[i + d] + g * dry[i]);
}

void companded(Samples& x, bool muLaw) {
    for (std::int16_t& s : x)
        s = muLaw ? ulaw_to_linear(linear_to_ulaw(s)) : alaw_to_linear(linear_to_alaw(s));
}

void clipped(Samples& x, double headroomDb) {
    // Starting at 1 keeps the limit above zero for silence, and int can hold the magnitude of
    // -32768.
    int peak = 1;
    for (const std::int16_t s : x)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    const double limit = peak * std::pow(10.0, -headroomDb / 20.0);
    for (std::int16_t& s : x)
        s = saturate(std::clamp<double>(s, -limit, limit));
}

} // namespace fidelity
