#include "quirofone/dsp/digit_detector.h"

#include "quirofone/dsp/level.h"
#include "quirofone/dsp/tone_isolation.h"

#include <algorithm>
#include <cmath>

namespace quirofone::dsp {

namespace {

float fromDb(double db) {
    return static_cast<float>(std::pow(10.0, db / 10.0));
}

// A digit starts out of a pause: the line before its tones began (kPauseMs, at its loudest) must be
// quieter than the digit by this much. Music moves from one note to the next with nothing quieter
// between them; a digit in noise at 3 dB S/N still stands out by 2 dB or more.
constexpr double kContrastDb = 1.2;

} // namespace

double reverseTwistDb(double twist1Db) {
    return std::clamp(twist1Db - 4.0, std::min(1.0, twist1Db), twist1Db);
}

ToneLimits ToneLimits::from(const DigitDetectorSettings& settings) {
    const double twist1 = std::max(0.0, settings.twist1Db);
    ToneLimits limits;
    limits.minPower = static_cast<float>(dbm0ToMeanSquare(settings.minLevelDbm0));
    limits.normalTwist = fromDb(twist1);
    limits.reverseTwist = fromDb(reverseTwistDb(twist1));
    limits.margin = settings.marginDb > 0 ? fromDb(settings.marginDb) : 0.0f;
    return limits;
}

namespace detail {

Onset beginsDigit(const ToneBank& bank, const ToneBank::Window& w, float before,
                  std::span<const double> hz, int lowTone, int highTone, float low, float high) {
    // The latest three halves lie within the tones, which held for the run's windows.
    const float during =
        bank.meanSince(w.start + w.length - 3 * static_cast<std::uint64_t>(bank.half()));
    if (before * fromDb(kContrastDb) > during)
        return Onset::NotYet;
    // When all else in the window is too weak to hold a partial near the weaker tone, the
    // spectrum has nothing to show.
    const float rest = w.meanSquare + w.hum - low - high;
    if (rest <= std::min(low, high) * ToneIsolation::nearShare())
        return Onset::Begins;
    std::array<float, ToneIsolation::kSamples> x;
    bank.samplesBefore(w.start + w.length, x);
    switch (ToneIsolation::judge(x, hz, lowTone, highTone)) {
    case ToneIsolation::Verdict::Alone:
        return Onset::Begins;
    case ToneIsolation::Verdict::Doubtful:
        return Onset::NotYet;
    case ToneIsolation::Verdict::Accompanied:
        break;
    }
    return Onset::Never;
}

} // namespace detail
} // namespace quirofone::dsp
