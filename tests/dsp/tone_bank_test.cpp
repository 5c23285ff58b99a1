// The tone bank's DFT against one computed directly, for half lengths that fill their vectors
// of pairs exactly, leave one pair over, or more.

#include "quirofone/dsp/sample_rate.h"
#include "quirofone/dsp/tone_bank.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace quirofone::dsp {
namespace {

using detail::ToneBank;

class ToneBankDft : public testing::TestWithParam<int> {};

TEST_P(ToneBankDft, EveryWindowMatchesTheDirectDft) {
    const int half = GetParam();
    constexpr std::array<double, 8> kHz{697, 770, 852, 941, 1209, 1336, 1477, 1633};
    ToneBank bank;
    bank.configure(kHz, half);
    bank.setMinPower(0.0f);
    // Two tones at near full scale, off the bank's frequencies, and a step of DC: every pair of
    // every half carries something that a lost or doubled product would show.
    std::vector<std::int16_t> x(4000);
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double t = static_cast<double>(n);
        const double v = 12000 * std::cos(2 * std::numbers::pi * 1000 / kSampleRate * t + 0.3) +
                         9000 * std::cos(2 * std::numbers::pi * 1490 / kSampleRate * t) +
                         (n % 300 < 150 ? 4000 : -4000);
        x[n] = static_cast<std::int16_t>(std::lround(v));
    }
    int windows = 0;
    bank.feed(x, [&](const ToneBank::Window& w) {
        ASSERT_TRUE(w.analysed);
        ++windows;
        for (int k = 0; k < 8; ++k) {
            const double step = 2 * std::numbers::pi * kHz[k] / kSampleRate;
            std::complex<double> direct = 0;
            for (int n = 0; n < w.length; ++n)
                direct += static_cast<double>(x[w.start + n]) * std::polar(1.0, -step * n);
            // Within the fixed point's rounding: a pair's products make up hundreds of times
            // this.
            EXPECT_NEAR(w.re[k], direct.real(), 150.0) << "tone " << k << " at " << w.start;
            EXPECT_NEAR(w.im[k], direct.imag(), 150.0) << "tone " << k << " at " << w.start;
        }
    });
    EXPECT_EQ(windows, static_cast<int>(x.size()) / half - 1);
}

INSTANTIATE_TEST_SUITE_P(HalfLengths, ToneBankDft,
                         testing::Values(16, 18, 19, 34, 35, 40, 50, 51, 66, 67, 80));

} // namespace
} // namespace quirofone::dsp
