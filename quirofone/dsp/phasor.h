#pragma once

// A phase-continuous oscillator for the generators: a unit complex number whose imaginary part
// is the sine of the phase, turned by the tone's step from sample to sample. A turn is four
// multiplies, where sin() and fmod() a sample cost ten times as much; the rounding error it
// gathers is taken out by normalise() now and then (at the end of each block generated), long
// before it shows.
//
// PhasorBlock makes a tone's next samples up to eight at a time from the phasor at the first of
// them: sample k is amplitude * Im(z * step^k), which is Im(z) * re[k] + Re(z) * im[k] with a
// table made once per tone. Those are independent products the compiler vectorises, where
// turning the phasor sample by sample is one long chain of dependent ones; the phasor itself
// turns once per block.

#include <array>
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

class PhasorBlock {
public:
    static constexpr int kSize = 8;

    PhasorBlock() = default; // silence
    PhasorBlock(double radiansPerSample, double amplitude) {
        for (int k = 0; k <= kSize; ++k) {
            turn_[k] = PhasorStep::ofRadians(radiansPerSample * k);
            if (k < kSize) {
                re_[k] = amplitude * turn_[k].cos;
                im_[k] = amplitude * turn_[k].sin;
            }
        }
    }

    // Adds the tone's next `n` (at most kSize) samples from phase `z` to `v`, and turns `z` past
    // them.
    void add(Phasor& z, double* v, int n) const {
        for (int k = 0; k < n; ++k)
            v[k] += at(z, k);
        z.turn(turn_[n]);
    }
    // Sample k (under kSize) from phase `z`, and the turn past n samples (up to kSize).
    double at(const Phasor& z, int k) const { return z.im * re_[k] + z.re * im_[k]; }
    const PhasorStep& turn(int n) const { return turn_[n]; }

private:
    std::array<double, kSize> re_{}, im_{};
    std::array<PhasorStep, kSize + 1> turn_{}; // step^k
};

} // namespace quirofone::dsp::detail
