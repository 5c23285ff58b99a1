// The tone bank's DFT against one computed directly, for half lengths that fill their vectors
// of pairs exactly, leave one pair over, or more, and for each number of tones the detectors
// configure (the DFT's rows are laid out by how many tones there are).

#include "quirofone/dsp/sample_rate.h"
#include "quirofone/dsp/tone_bank.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <span>
#include <tuple>
#include <vector>

namespace quirofone::dsp {
namespace {

using detail::ToneBank;

constexpr std::array<double, 8> kDtmf{697, 770, 852, 941, 1209, 1336, 1477, 1633};
constexpr std::array<double, 6> kR2{1380, 1500, 1620, 1740, 1860, 1980};
constexpr std::array<double, 6> kR1{700, 900, 1100, 1300, 1500, 1700};
constexpr std::array<double, 5> kFive{600, 1111, 1750, 2400, 3100};
constexpr std::array<double, 3> kThree{400, 1990, 3333};
const std::span<const double> kToneSets[] = {kDtmf, kR2, kR1, kFive, kThree};

class ToneBankDft : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(ToneBankDft, EveryWindowMatchesTheDirectDft) {
    const auto [half, set] = GetParam();
    const std::span<const double> kHz = kToneSets[set];
    const int tones = static_cast<int>(kHz.size());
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
        for (int k = 0; k < tones; ++k) {
            const double step = 2 * std::numbers::pi * kHz[k] / kSampleRate;
            std::complex<double> direct = 0;
            for (int n = 0; n < w.length; ++n)
                direct += static_cast<double>(x[w.start + n]) * std::polar(1.0, -step * n);
            // Within the fixed point's rounding, which grows with the tone's own amplitude (a
            // signal near a bank frequency); a pair's products make up hundreds of times this.
            const double tolerance = 200.0 + 5e-4 * std::abs(direct);
            EXPECT_NEAR(w.re[k], direct.real(), tolerance) << "tone " << k << " at " << w.start;
            EXPECT_NEAR(w.im[k], direct.imag(), tolerance) << "tone " << k << " at " << w.start;
        }
    });
    EXPECT_EQ(windows, static_cast<int>(x.size()) / half - 1);
}

INSTANTIATE_TEST_SUITE_P(HalfLengthsAndToneSets, ToneBankDft,
                         testing::Combine(testing::Values(16, 18, 19, 34, 35, 40, 50, 51, 66, 67,
                                                          80),
                                          testing::Range(0, 5)));

} // namespace
} // namespace quirofone::dsp
