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
        float meanSquare = 0.0f;           // of everything in the window
        std::uint64_t start = 0;           // sample time of the window's first sample
        int length = 0;
        const float* first = nullptr; // the window's samples: first half, then second
        const float* second = nullptr;
    };

    static constexpr int kMaxHalf = 80;

    // Unused slots of `hz` may be 0 (they then report no power worth comparing).
    void configure(std::span<const double> hz, int half) {
        half_ = std::min(half, kMaxHalf);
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
        }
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

    template <class OnWindow> void finishHalf(OnWindow& onWindow) {
        Window w;
        for (int k = 0; k < kTones; ++k) {
            const float yr = s1_[k] - cosw_[k] * s2_[k];
            const float yi = sinw_[k] * s2_[k];
            const float xr = prevRe_[k] + rotRe_[k] * yr - rotIm_[k] * yi;
            const float xi = prevIm_[k] + rotRe_[k] * yi + rotIm_[k] * yr;
            w.power[k] = (xr * xr + xi * xi) * norm_;
            prevRe_[k] = yr;
            prevIm_[k] = yi;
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
    std::array<float, kTones> coef_{}, cosw_{}, sinw_{}, rotRe_{}, rotIm_{};
    std::array<float, kTones> s1_{}, s2_{}, prevRe_{}, prevIm_{};
    float energy_ = 0.0f, prevEnergy_ = 0.0f;
    std::array<std::array<float, kMaxHalf>, 2> samples_{};
    int cur_ = 0;
    int count_ = 0;
    bool havePrev_ = false;
    std::uint64_t time_ = 0;
};

} // namespace quirofone::dsp::detail
