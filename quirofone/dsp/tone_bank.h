#pragma once

// Goertzel filters for up to eight tones, evaluated over a window of two half blocks that
// slides by one half block. Each half is run once; a window's spectrum is the first half's
// result plus the second's, turned by the phase the tone advances over a half. That gives the
// frequency resolution of the whole window at twice the time resolution for the cost of one
// pass over the samples.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

    // Unused slots of `hz` may be 0 (they then report no power worth comparing).
    void configure(std::span<const double> hz, int half) {
        half_ = std::min(half, kMaxHalf);
        active_ = 0;
        const double n = 2.0 * half;
        norm_ = static_cast<float>(2.0 / (n * n));
        for (int k = 0; k < kTones; ++k) {
            const double f = k < static_cast<int>(hz.size()) ? hz[k] : 0.0;
            const double w = 2.0 * std::numbers::pi * f / 8000.0;
            coef_[k] = static_cast<float>(2.0 * std::cos(w));
            cosw_[k] = static_cast<float>(std::cos(w));
            sinw_[k] = static_cast<float>(std::sin(w));
            rotRe_[k] = static_cast<float>(std::cos(w * half));
            rotIm_[k] = static_cast<float>(-std::sin(w * half));
            phRe_[k] = static_cast<float>(std::cos(w * (half - 1)));
            phIm_[k] = static_cast<float>(-std::sin(w * (half - 1)));
            if (f > 0)
                active_ = k + 1;
        }
        buildModel(hz);
        reset();
    }

    void reset() {
        s1_.fill(0.0f);
        s2_.fill(0.0f);
        prevRe_.fill(0.0f);
        prevIm_.fill(0.0f);
        energy_ = prevEnergy_ = 0.0f;
        count_ = 0;
        cur_ = 0;
        havePrev_ = false;
        time_ = 0;
    }

    int half() const { return half_; }

    // Window::phaseCos limit for a tone allowed to be `relative` off its frequency.
    static float phaseCosLimit(double hz, int half, double relative) {
        const double turn = 2.0 * std::numbers::pi * hz * relative * half / 8000.0;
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
        const float c = static_cast<float>(2.0 * std::cos(2.0 * std::numbers::pi * hz / 8000.0));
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
    void run(const std::int16_t* x, std::size_t n) {
        // Local copies keep the state in registers and let the tone loop vectorise.
        std::array<float, kTones> s1 = s1_, s2 = s2_;
        float e = energy_;
        float* keep = samples_[cur_].data() + count_;
        for (std::size_t j = 0; j < n; ++j) {
            const float v = x[j];
            keep[j] = v;
            e += v * v;
            for (int k = 0; k < kTones; ++k) {
                const float s0 = v + coef_[k] * s1[k] - s2[k];
                s2[k] = s1[k];
                s1[k] = s0;
            }
        }
        s1_ = s1;
        s2_ = s2;
        energy_ = e;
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
            const double wk = 2.0 * std::numbers::pi * hz[k] / 8000.0;
            for (int j = 0; j < active_; ++j) {
                const double wj = 2.0 * std::numbers::pi * hz[j] / 8000.0;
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
        for (int i = 0; i < 2 * kTones; ++i)
            for (int j = 0; j < 2 * kTones; ++j)
                unmix_[i][j] = static_cast<float>(inv[i][j]);
    }

    template <class OnWindow> void finishHalf(OnWindow& onWindow) {
        Window w;
        std::array<float, 2 * kTones> out{};
        for (int k = 0; k < kTones; ++k) {
            const float yr = s1_[k] - cosw_[k] * s2_[k];
            const float yi = sinw_[k] * s2_[k];
            const float br = rotRe_[k] * yr - rotIm_[k] * yi;
            const float bi = rotRe_[k] * yi + rotIm_[k] * yr;
            const float xr = prevRe_[k] + br, xi = prevIm_[k] + bi;
            // Window DFT with its own phase reference, as the model expects.
            out[2 * k] = phRe_[k] * xr - phIm_[k] * xi;
            out[2 * k + 1] = phRe_[k] * xi + phIm_[k] * xr;
            const float cr = prevRe_[k] * br + prevIm_[k] * bi;
            const float ci = prevRe_[k] * bi - prevIm_[k] * br;
            const float mag = std::sqrt(cr * cr + ci * ci);
            w.phaseCos[k] = mag > 0 ? cr / mag : 0.0f;
            prevRe_[k] = yr;
            prevIm_[k] = yi;
        }
        for (int j = 0; j < active_; ++j) {
            float a = 0, b = 0;
            for (int i = 0; i < 2 * active_; ++i) {
                a += unmix_[2 * j][i] * out[i];
                b += unmix_[2 * j + 1][i] * out[i];
            }
            w.power[j] = 2.0f * (a * a + b * b);
        }
        w.meanSquare = (prevEnergy_ + energy_) / (2.0f * half_);
        w.start = time_ - 2 * static_cast<std::uint64_t>(half_);
        w.length = 2 * half_;
        w.first = samples_[cur_ ^ 1].data();
        w.second = samples_[cur_].data();
        cur_ ^= 1;
        const bool full = havePrev_;
        prevEnergy_ = energy_;
        havePrev_ = true;
        s1_.fill(0.0f);
        s2_.fill(0.0f);
        energy_ = 0.0f;
        count_ = 0;
        if (full)
            onWindow(w);
    }

    int half_ = 51;
    float norm_ = 0.0f;
    std::array<float, kTones> coef_{}, cosw_{}, sinw_{}, rotRe_{}, rotIm_{}, phRe_{}, phIm_{};
    std::array<std::array<float, 2 * kTones>, 2 * kTones> unmix_{};
    int active_ = 0;
    std::array<float, kTones> s1_{}, s2_{}, prevRe_{}, prevIm_{};
    float energy_ = 0.0f, prevEnergy_ = 0.0f;
    std::array<std::array<float, kMaxHalf>, 2> samples_{};
    int cur_ = 0;
    int count_ = 0;
    bool havePrev_ = false;
    std::uint64_t time_ = 0;
};

} // namespace quirofone::dsp::detail
