#pragma once

// Level reference used throughout the signal-processing layer.
//
// 16-bit linear samples follow the usual A-law/mu-law convention: a sine whose peak is
// 32767 sits at +3.14 dBm0, so a 0 dBm0 sine has a peak of 32767 * 10^(-3.14/20) ~ 22828 and
// an RMS of ~16142. A level "in dBm0" is always the power of the signal it names (one tone of a
// pair, the whole FSK carrier, or the whole noise) against that reference.

#include <cmath>

namespace quirofone::dsp {

inline constexpr double kFullScaleSineDbm0 = 3.14;

// Peak amplitude of a sine at the given level.
inline double sineAmplitude(double dbm0) {
    return 32767.0 * std::pow(10.0, (dbm0 - kFullScaleSineDbm0) / 20.0);
}

// RMS amplitude of any signal at the given level.
inline double rmsAmplitude(double dbm0) {
    return sineAmplitude(dbm0) / std::sqrt(2.0);
}

// Level of a signal whose mean square (in sample units squared) is given.
inline double meanSquareToDbm0(double meanSquare) {
    const double ref = rmsAmplitude(0.0);
    return 10.0 * std::log10(meanSquare / (ref * ref) + 1e-30);
}

inline double dbm0ToMeanSquare(double dbm0) {
    const double a = rmsAmplitude(dbm0);
    return a * a;
}

} // namespace quirofone::dsp
