#pragma once

// DFT of up to eight tones, evaluated over a window of two half blocks that slides by one half
// block. Each half is run once; a window's spectrum is the first half's result plus the
// second's, turned by the phase the tone advances over a half. That gives the
// frequency resolution of the whole window at twice the time resolution for the cost of one
// pass over the samples.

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

    // Unused slots of `hz` may be 0 (they then report no power worth comparing).
    void configure(std::span<const double> hz, int half) {
        half_ = std::min(half, kMaxHalf);
        active_ = 0;
        const double n = 2.0 * half;
        norm_ = static_cast<float>(2.0 / (n * n));
        for (int k = 0; k < kTones; ++k) {
            const double f = k < static_cast<int>(hz.size()) ? hz[k] : 0.0;
            const double w = 2.0 * std::numbers::pi * f / 8000.0;
            for (int m = 0; m < kMaxHalf; ++m) {
                tab_[m][k] = static_cast<float>(std::cos(w * m));
                tab_[m][kTones + k] = static_cast<float>(-std::sin(w * m));
            }
            rotRe_[k] = static_cast<float>(std::cos(w * half));
            rotIm_[k] = static_cast<float>(-std::sin(w * half));
            if (f > 0)
                active_ = k + 1;
        }
        buildModel(hz);
        reset();
    }

    void reset() {
        acc_.fill(0.0f);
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
    // Four floats, one SSE/NEON register; GCC and Clang map it onto whatever the target has.
    typedef float V4 __attribute__((vector_size(16)));

    void run(const std::int16_t* x, std::size_t n) {
        // A direct DFT against a table rather than a Goertzel recursion: sixteen independent
        // multiply-adds per sample, four vectors wide, where the recursion's chain would stall
        // on latency.
        V4 a0, a1, a2, a3;
        std::memcpy(&a0, &acc_[0], sizeof a0);
        std::memcpy(&a1, &acc_[4], sizeof a1);
        std::memcpy(&a2, &acc_[8], sizeof a2);
        std::memcpy(&a3, &acc_[12], sizeof a3);
        float e0 = energy_, e1 = 0.0f;
        float* keep = samples_[cur_].data() + count_;
        const V4* tab = reinterpret_cast<const V4*>(tab_.data() + count_);
        std::size_t j = 0;
        for (; j < n; ++j, tab += 4) {
            const float v = x[j];
            keep[j] = v;
            (j & 1 ? e1 : e0) += v * v;
            const V4 b = {v, v, v, v};
            a0 += b * tab[0];
            a1 += b * tab[1];
            a2 += b * tab[2];
            a3 += b * tab[3];
        }
        std::memcpy(&acc_[0], &a0, sizeof a0);
        std::memcpy(&acc_[4], &a1, sizeof a1);
        std::memcpy(&acc_[8], &a2, sizeof a2);
        std::memcpy(&acc_[12], &a3, sizeof a3);
        energy_ = e0 + e1;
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
            // This half's sum, each half counted from its own first sample.
            const float yr = acc_[k], yi = acc_[kTones + k];
            const float br = rotRe_[k] * yr - rotIm_[k] * yi;
            const float bi = rotRe_[k] * yi + rotIm_[k] * yr;
            out[2 * k] = prevRe_[k] + br;
            out[2 * k + 1] = prevIm_[k] + bi;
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
        acc_.fill(0.0f);
        energy_ = 0.0f;
        count_ = 0;
        if (full)
            onWindow(w);
    }

    int half_ = 51;
    float norm_ = 0.0f;
    std::array<float, kTones> rotRe_{}, rotIm_{};
    alignas(16) std::array<std::array<float, 2 * kTones>, kMaxHalf> tab_{}; // cos, -sin per tone
    std::array<std::array<float, 2 * kTones>, 2 * kTones> unmix_{};
    int active_ = 0;
    std::array<float, 2 * kTones> acc_{};
    std::array<float, kTones> prevRe_{}, prevIm_{};
    float energy_ = 0.0f, prevEnergy_ = 0.0f;
    std::array<std::array<float, kMaxHalf>, 2> samples_{};
    int cur_ = 0;
    int count_ = 0;
    bool havePrev_ = false;
    std::uint64_t time_ = 0;
};

} // namespace quirofone::dsp::detail
