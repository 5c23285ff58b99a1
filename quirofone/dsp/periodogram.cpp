#include "quirofone/dsp/periodogram.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace quirofone::dsp::detail {

namespace {

constexpr int kHalf = Periodogram::kSize / 2; // the complex FFT's length
constexpr int kStages = 7;                    // log2(kHalf)
static_assert(1 << kStages == kHalf);

struct Tables {
    std::array<float, Periodogram::kSize> hann{};
    std::array<float, kHalf / 2> cosHalf{}, sinHalf{}; // twiddles of the complex FFT
    std::array<float, kHalf> cosFull{}, sinFull{};     // of the split into the real spectrum
    std::array<std::uint8_t, kHalf> reversed{};
    Tables() {
        const double n = Periodogram::kSize;
        for (int i = 0; i < Periodogram::kSize; ++i)
            hann[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
        for (int i = 0; i < kHalf / 2; ++i) {
            cosHalf[i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * i / kHalf));
            sinHalf[i] = static_cast<float>(-std::sin(2.0 * std::numbers::pi * i / kHalf));
        }
        for (int i = 0; i < kHalf; ++i) {
            cosFull[i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * i / n));
            sinFull[i] = static_cast<float>(-std::sin(2.0 * std::numbers::pi * i / n));
            int r = 0;
            for (int b = 0; b < kStages; ++b)
                r |= ((i >> b) & 1) << (kStages - 1 - b);
            reversed[i] = static_cast<std::uint8_t>(r);
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

} // namespace

void Periodogram::compute(std::span<const float, kSize> x, std::span<float, kBins> power) {
    const Tables& t = tables();
    // The even samples as the real part and the odd ones as the imaginary part of one complex
    // FFT of half the length, in bit-reversed order.
    std::array<float, kHalf> re, im;
    for (int i = 0; i < kHalf; ++i) {
        const int j = t.reversed[i];
        re[j] = x[2 * i] * t.hann[2 * i];
        im[j] = x[2 * i + 1] * t.hann[2 * i + 1];
    }
    for (int size = 2, step = kHalf / 2; size <= kHalf; size *= 2, step /= 2) {
        const int half = size / 2;
        for (int start = 0; start < kHalf; start += size)
            for (int k = 0; k < half; ++k) {
                const float wr = t.cosHalf[k * step], wi = t.sinHalf[k * step];
                const int a = start + k, b = a + half;
                const float br = re[b] * wr - im[b] * wi, bi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - br;
                im[b] = im[a] - bi;
                re[a] += br;
                im[a] += bi;
            }
    }
    // Even and odd samples' spectra apart, then joined into the real signal's.
    for (int k = 0; k <= kHalf; ++k) {
        const int a = k % kHalf, b = (kHalf - k) % kHalf;
        const float er = 0.5f * (re[a] + re[b]), ei = 0.5f * (im[a] - im[b]);
        const float or_ = 0.5f * (im[a] + im[b]), oi = -0.5f * (re[a] - re[b]);
        const float wr = k < kHalf ? t.cosFull[k] : -1.0f, wi = k < kHalf ? t.sinFull[k] : 0.0f;
        const float xr = er + wr * or_ - wi * oi, xi = ei + wr * oi + wi * or_;
        power[k] = xr * xr + xi * xi;
    }
}

} // namespace quirofone::dsp::detail
