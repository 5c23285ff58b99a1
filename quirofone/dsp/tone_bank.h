#pragma once

// DFT of up to eight tones, evaluated over a window of two half blocks that slides by one half
// block. Each half is run once at most; a window's result is the first half's result plus the
// second's, turned by the phase the tone advances over a half. That gives the
// frequency resolution of the whole window at twice the time resolution for the cost of one
// pass over the samples. Windows whose energy no tone could reach the threshold with cost only
// their energy sum.

#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>

namespace quirofone::dsp::detail {

class ToneBank {
public:
    static constexpr int kTones = 8;

    struct Window {
        std::array<float, kTones> power{}; // mean square of each tone, in sample units squared
        // Cosine of the phase a tone turned from the first half to the second, beyond what its
        // nominal frequency turns: near 1 on frequency, falling as the tone is off it.
        std::array<float, kTones> phaseCos{};
        float meanSquare = 0.0f; // of everything in the window
        std::uint64_t start = 0; // sample time of the window's first sample
        int length = 0;
        const float* first = nullptr; // the window's samples: first half, then second
        const float* second = nullptr;
    };

    static constexpr int kMaxHalf = 80;
    static constexpr int kMaxPairs = kMaxHalf / 2 + 2;

    // Unused slots of `hz` may be 0 (they then report no power worth comparing).
    void configure(std::span<const double> hz, int half) {
        half_ = std::min(half, kMaxHalf);
        active_ = 0;
        for (int k = 0; k < kTones; ++k) {
            const double f = k < static_cast<int>(hz.size()) ? hz[k] : 0.0;
            const double w = 2.0 * std::numbers::pi * f / kSampleRate;
            // Pairs of samples the same distance either side of the half's centre: rows past
            // the last pair stay zero, so the DFT may run over an even count.
            const double centre = (half_ - 1) / 2.0;
            for (int m = 0; m < kMaxPairs; ++m) {
                const double off = centre - m;
                tab_[m][k] = m < half_ / 2 ? static_cast<float>(std::cos(w * off)) : 0.0f;
                tab_[m][kTones + k] = m < half_ / 2 ? static_cast<float>(-std::sin(w * off)) : 0.0f;
            }
            centreRe_[k] = static_cast<float>(std::cos(w * centre));
            centreIm_[k] = static_cast<float>(-std::sin(w * centre));
            rotRe_[k] = static_cast<float>(std::cos(w * half_));
            rotIm_[k] = static_cast<float>(-std::sin(w * half_));
            if (f > 0)
                active_ = k + 1;
        }
        buildModel(hz);
        reset();
    }

    void reset() {
        sums_ = {};
        done_ = {};
        // Also past the half: the energy sum reads whole vectors.
        for (auto& h : samples_)
            h.fill(0.0f);
        prevEnergy_ = 0.0f;
        count_ = 0;
        cur_ = 0;
        havePrev_ = false;
        time_ = 0;
    }

    // Windows in which no tone can reach `meanSquare` (their whole energy is too low for it)
    // skip the unmix and the phase check, and report every power as 0.
    void setMinPower(float meanSquare) {
        minPower_ = meanSquare;
        updateGate();
    }

    int half() const { return half_; }

    // Window::phaseCos limit for a tone allowed to be `relative` off its frequency.
    static float phaseCosLimit(double hz, int half, double relative) {
        const double turn = 2.0 * std::numbers::pi * hz * relative * half / kSampleRate;
        return turn >= std::numbers::pi ? -1.0f : static_cast<float>(std::cos(turn));
    }
    std::uint64_t time() const { return time_; }

    template <class OnWindow> void feed(std::span<const std::int16_t> x, OnWindow&& onWindow) {
        std::size_t i = 0;
        while (i < x.size()) {
            const std::size_t take = std::min<std::size_t>(x.size() - i, half_ - count_);
            run(x.data() + i, take);
            i += take;
            count_ += static_cast<int>(take);
            time_ += take;
            if (count_ == half_)
                finishHalf(onWindow);
        }
    }

    // Power (mean square) of one frequency over a window's samples, for checks made only on
    // windows that already look like a digit.
    static float powerAt(const Window& w, double hz) {
        const float c =
            static_cast<float>(2.0 * std::cos(2.0 * std::numbers::pi * hz / kSampleRate));
        float s1 = 0, s2 = 0;
        const int h = w.length / 2;
        for (const float* p : {w.first, w.second})
            for (int j = 0; j < h; ++j) {
                const float s0 = p[j] + c * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
        const float n = static_cast<float>(w.length);
        return (s1 * s1 + s2 * s2 - c * s1 * s2) * 2.0f / (n * n);
    }

private:
    // Four floats, one SSE/NEON register; GCC and Clang map it onto whatever the target has.
    typedef float V4 __attribute__((vector_size(16)));

    static V4 load(const float* p) {
        V4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

    void run(const std::int16_t* x, std::size_t n) {
        // Converted once; the DFT runs when the half is complete.
        float* keep = samples_[cur_].data() + count_;
        for (std::size_t j = 0; j < n; ++j)
            keep[j] = x[j];
    }

    // DFT of the half in buffer `b`, each half counted from its own first sample.
    void analyseHalf(int b) {
        // A direct DFT against a table rather than a Goertzel recursion: independent
        // multiply-adds, four tones a vector, where the recursion's chain would stall on
        // latency. Taken about the half's centre, two samples at the same distance either side
        // share their cosines (their sum) and their sines (their difference), which halves the
        // products. Two pairs a step into separate sums keep the adds' latency hidden.
        const float* s = samples_[b].data();
        const int pairs = half_ / 2;
        alignas(16) std::array<float, kMaxPairs> p, q;
        for (int m = 0; m < pairs; ++m) {
            const float a = s[half_ - 1 - m], b = s[m];
            p[m] = a + b;
            q[m] = a - b;
        }
        p[pairs] = q[pairs] = 0.0f;
        const float mid = half_ & 1 ? s[pairs] : 0.0f; // the centre sample, when there is one
        const V4* tab = reinterpret_cast<const V4*>(tab_.data());
        V4 a0{}, a1{}, a2{}, a3{}, b0{}, b1{}, b2{}, b3{};
        for (int m = 0; m < pairs; m += 2, tab += 8) {
            const V4 u = {p[m], p[m], p[m], p[m]}, v = {q[m], q[m], q[m], q[m]};
            const V4 u1 = {p[m + 1], p[m + 1], p[m + 1], p[m + 1]};
            const V4 v1 = {q[m + 1], q[m + 1], q[m + 1], q[m + 1]};
            a0 += u * tab[0];
            a1 += u * tab[1];
            a2 += v * tab[2];
            a3 += v * tab[3];
            b0 += u1 * tab[4];
            b1 += u1 * tab[5];
            b2 += v1 * tab[6];
            b3 += v1 * tab[7];
        }
        // Back to the half's first sample as the phase origin.
        for (int h = 0; h < kTones; h += 4) {
            const V4 re = (h ? a1 + b1 : a0 + b0) + mid, im = h ? a3 + b3 : a2 + b2;
            const V4 cr = load(&centreRe_[h]), ci = load(&centreIm_[h]);
            store(&sums_[b][h], cr * re - ci * im);
            store(&sums_[b][kTones + h], cr * im + ci * re);
        }
        done_[b] = true;
    }

    static float energyOf(const float* s, int n) {
        V4 e{};
        for (int j = 0; j < n; j += 4) {
            const V4 v = load(s + j);
            e += v * v;
        }
        return (e[0] + e[2]) + (e[1] + e[3]);
    }

    // The tones leak into each other's filters (the window's sidelobes, and each tone's image at
    // the negative frequency), enough to move a weak tone's level by 2 dB next to one 10 dB
    // louder. Each window's outputs are therefore taken as a linear mix of the tones' complex
    // amplitudes and unmixed with the inverse of that mix, computed once here.
    void buildModel(std::span<const double> hz) {
        const int n = 2 * active_;
        const int len = 2 * half_;
        auto dsum = [len](double theta, double& re, double& im) {
            re = im = 0;
            for (int t = 0; t < len; ++t) {
                re += std::cos(theta * t);
                im += std::sin(theta * t);
            }
        };
        // g[row][col]: rows Re/Im of filter k's output, columns Re/Im of tone j's amplitude.
        std::array<std::array<double, 2 * kTones>, 2 * kTones> g{}, inv{};
        for (int k = 0; k < active_; ++k) {
            const double wk = 2.0 * std::numbers::pi * hz[k] / kSampleRate;
            for (int j = 0; j < active_; ++j) {
                const double wj = 2.0 * std::numbers::pi * hz[j] / kSampleRate;
                double d1r, d1i, d2r, d2i;
                dsum(wj - wk, d1r, d1i);
                dsum(-wj - wk, d2r, d2i);
                // c = a + ib: X = c D1 + conj(c) D2.
                g[2 * k][2 * j] = d1r + d2r;
                g[2 * k + 1][2 * j] = d1i + d2i;
                g[2 * k][2 * j + 1] = -(d1i - d2i);
                g[2 * k + 1][2 * j + 1] = d1r - d2r;
            }
        }
        for (int i = 0; i < n; ++i)
            inv[i][i] = 1.0;
        for (int c = 0; c < n; ++c) {
            int p = c;
            for (int r = c + 1; r < n; ++r)
                if (std::abs(g[r][c]) > std::abs(g[p][c]))
                    p = r;
            std::swap(g[c], g[p]);
            std::swap(inv[c], inv[p]);
            const double d = g[c][c];
            for (int t = 0; t < n; ++t) {
                g[c][t] /= d;
                inv[c][t] /= d;
            }
            for (int r = 0; r < n; ++r) {
                if (r == c)
                    continue;
                const double f = g[r][c];
                for (int t = 0; t < n; ++t) {
                    g[r][t] -= f * g[c][t];
                    inv[r][t] -= f * inv[c][t];
                }
            }
        }
        // Column for each input (Re of every tone, then Im), outputs a of every tone, then b.
        for (int k = 0; k < kTones; ++k)
            for (int j = 0; j < kTones; ++j)
                for (int part = 0; part < 2; ++part) {
                    float* col = reinterpret_cast<float*>(unmix_[part * kTones + k].data());
                    col[j] = static_cast<float>(inv[2 * j][2 * k + part]);
                    col[kTones + j] = static_cast<float>(inv[2 * j + 1][2 * k + part]);
                }
        buildGate(hz, inv);
    }

    // The largest power any tone's unmixed estimate can take per unit of the window's mean
    // square (the top eigenvalue of its 2 x 2 Gram matrix over the window's samples), so the
    // gate never drops a window a tone could have passed in.
    void buildGate(std::span<const double> hz,
                   const std::array<std::array<double, 2 * kTones>, 2 * kTones>& inv) {
        const int len = 2 * half_;
        std::array<double, kTones> rr{}, ii{}, ri{};
        for (int t = 0; t < len; ++t) {
            std::array<double, kTones> c{}, s{};
            for (int k = 0; k < active_; ++k) {
                const double th = 2.0 * std::numbers::pi * hz[k] / kSampleRate * t;
                c[k] = std::cos(th);
                s[k] = -std::sin(th);
            }
            for (int j = 0; j < active_; ++j) {
                double wr = 0, wi = 0;
                for (int k = 0; k < active_; ++k) {
                    wr += inv[2 * j][2 * k] * c[k] + inv[2 * j][2 * k + 1] * s[k];
                    wi += inv[2 * j + 1][2 * k] * c[k] + inv[2 * j + 1][2 * k + 1] * s[k];
                }
                rr[j] += wr * wr;
                ii[j] += wi * wi;
                ri[j] += wr * wi;
            }
        }
        double worst = 0;
        for (int j = 0; j < active_; ++j) {
            const double tr = rr[j] + ii[j], det = rr[j] * ii[j] - ri[j] * ri[j];
            const double top = 0.5 * (tr + std::sqrt(std::max(0.0, tr * tr - 4.0 * det)));
            worst = std::max(worst, 2.0 * top * len);
        }
        gainBound_ = worst;
        updateGate();
    }

    void updateGate() {
        // A margin well beyond float rounding.
        gateMeanSquare_ =
            gainBound_ > 0 ? static_cast<float>(minPower_ / (1.05 * gainBound_)) : 0.0f;
    }

    template <class OnWindow> void finishHalf(OnWindow& onWindow) {
        const float energy = energyOf(samples_[cur_].data(), half_);
        Window w;
        w.meanSquare = (prevEnergy_ + energy) / (2.0f * half_);
        const bool full = havePrev_;
        // A half's DFT is only taken for a window that passes the gate: on silence, none.
        done_[cur_] = false;
        if (full && w.meanSquare >= gateMeanSquare_) {
            if (!done_[cur_ ^ 1])
                analyseHalf(cur_ ^ 1);
            analyseHalf(cur_);
            resolve(w);
        }
        w.start = time_ - 2 * static_cast<std::uint64_t>(half_);
        w.length = 2 * half_;
        w.first = samples_[cur_ ^ 1].data();
        w.second = samples_[cur_].data();
        cur_ ^= 1;
        prevEnergy_ = energy;
        havePrev_ = true;
        count_ = 0;
        if (full)
            onWindow(w);
    }

    // Powers and phase checks of the window now complete.
    void resolve(Window& w) const {
        alignas(16) std::array<float, kTones> outRe, outIm;
        alignas(16) std::array<float, kTones> cr, ci;
        for (int h = 0; h < kTones; h += 4) {
            const V4 yr = load(&sums_[cur_][h]), yi = load(&sums_[cur_][kTones + h]);
            const V4 rr = load(&rotRe_[h]), ri = load(&rotIm_[h]);
            const V4 pr = load(&sums_[cur_ ^ 1][h]), pi = load(&sums_[cur_ ^ 1][kTones + h]);
            const V4 br = rr * yr - ri * yi;
            const V4 bi = rr * yi + ri * yr;
            store(&outRe[h], pr + br);
            store(&outIm[h], pi + bi);
            store(&cr[h], pr * br + pi * bi);
            store(&ci[h], pr * bi - pi * br);
        }
        for (int k = 0; k < kTones; ++k) {
            const float mag = std::sqrt(cr[k] * cr[k] + ci[k] * ci[k]);
            w.phaseCos[k] = mag > 0 ? cr[k] / mag : 0.0f;
        }
        // Column by column: each input scales four vectors of outputs (a then b per tone).
        V4 pa0{}, pa1{}, pb0{}, pb1{};
        for (int i = 0; i < active_; ++i) {
            const V4* re = unmix_[i].data();
            const V4* im = unmix_[kTones + i].data();
            const float r = outRe[i], m = outIm[i];
            pa0 += re[0] * r + im[0] * m;
            pa1 += re[1] * r + im[1] * m;
            pb0 += re[2] * r + im[2] * m;
            pb1 += re[3] * r + im[3] * m;
        }
        const V4 p0 = 2.0f * (pa0 * pa0 + pb0 * pb0), p1 = 2.0f * (pa1 * pa1 + pb1 * pb1);
        std::memcpy(&w.power[0], &p0, sizeof p0);
        std::memcpy(&w.power[4], &p1, sizeof p1);
    }

    int half_ = 51;
    std::array<float, kTones> rotRe_{}, rotIm_{}, centreRe_{}, centreIm_{};
    alignas(16) std::array<std::array<float, 2 * kTones>, kMaxPairs> tab_{}; // cos, -sin per tone
    std::array<std::array<V4, 4>, 2 * kTones> unmix_{};
    int active_ = 0;
    double gainBound_ = 0, minPower_ = 0;
    float gateMeanSquare_ = 0;
    std::array<std::array<float, 2 * kTones>, 2> sums_{}; // per buffer: Re of each tone, then Im
    std::array<bool, 2> done_{};                          // whether sums_ holds that buffer's DFT
    float prevEnergy_ = 0.0f;
    std::array<std::array<float, kMaxHalf>, 2> samples_{};
    int cur_ = 0;
    int count_ = 0;
    bool havePrev_ = false;
    std::uint64_t time_ = 0;
};

} // namespace quirofone::dsp::detail
