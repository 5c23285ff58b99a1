#pragma once

// A phase-continuous oscillator for the generators: a unit complex number turned by a fixed
// step each sample, whose imaginary part is the sine of the phase. A turn is four multiplies,
// where sin() and fmod() a sample cost ten times as much; the rounding error it gathers is
// taken out by normalise() now and then (at each tone or bit), long before it shows.

#include <cmath>

namespace quirofone::dsp::detail {

struct PhasorStep {
    double cos = 1.0, sin = 0.0;
    static PhasorStep ofRadians(double w) { return {std::cos(w), std::sin(w)}; }
};

struct Phasor {
    double re = 1.0, im = 0.0; // phase 0

    void turn(const PhasorStep& s) {
        const double r = re * s.cos - im * s.sin;
        im = re * s.sin + im * s.cos;
        re = r;
    }
    void normalise() {
        const double m = 1.0 / std::sqrt(re * re + im * im);
        re *= m;
        im *= m;
    }
};

} // namespace quirofone::dsp::detail
