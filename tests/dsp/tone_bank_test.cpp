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

// Two tones at near full scale, off the bank's frequencies, and a step of DC: every pair of
// every half carries something that a lost or doubled product would show.
std::vector<std::int16_t> testSignal() {
    std::vector<std::int16_t> x(4000);
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double t = static_cast<double>(n);
        const double v = 12000 * std::cos(2 * std::numbers::pi * 1000 / kSampleRate * t + 0.3) +
                         9000 * std::cos(2 * std::numbers::pi * 1490 / kSampleRate * t) +
                         (n % 300 < 150 ? 4000 : -4000);
        x[n] = static_cast<std::int16_t>(std::lround(v));
    }
    return x;
}

// Feeds x to a bank set up with the tones kHz and halves of `half`, and checks every window.
void expectDirectDft(ToneBank& bank, std::span<const double> kHz, int half,
                     const std::vector<std::int16_t>& x) {
    const int tones = static_cast<int>(kHz.size());
    bank.setMinPower(0.0f);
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

class ToneBankDft : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(ToneBankDft, EveryWindowMatchesTheDirectDft) {
    const auto [half, set] = GetParam();
    ToneBank bank;
    bank.configure(kToneSets[set], half);
    expectDirectDft(bank, kToneSets[set], half, testSignal());
}

// Banks share what follows from their set-up: banks set up alike, or nearly so (another half
// length, one tone other, fewer tones), each keep their own while all are in use, and so does a
// copy set up anew and the bank it was copied from.
TEST(ToneBankSetUps, BanksInUseTogetherEachKeepTheirOwn) {
    constexpr std::array<double, 8> kOtherLast{697, 770, 852, 941, 1209, 1336, 1477, 1700};
    const std::span<const double> kFirstFive = std::span(kR2).first(5);
    struct SetUp {
        std::span<const double> hz;
        int half;
    };
    const SetUp kSetUps[] = {{kDtmf, 51},      {kDtmf, 50}, {kOtherLast, 51}, {kR2, 67},
                             {kFirstFive, 67}, {kR2, 66},   {kDtmf, 51},      {kR1, 40}};
    const std::vector<std::int16_t> x = testSignal();
    std::vector<ToneBank> banks(std::size(kSetUps));
    for (std::size_t i = 0; i < banks.size(); ++i)
        banks[i].configure(kSetUps[i].hz, kSetUps[i].half);
    ToneBank copy = banks[0];
    copy.configure(kThree, 35);
    for (std::size_t i = 0; i < banks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "set-up " << i);
        expectDirectDft(banks[i], kSetUps[i].hz, kSetUps[i].half, x);
    }
    SCOPED_TRACE("the copy");
    expectDirectDft(copy, kThree, 35, x);
}

// A held bank analyses no window, however loud; released, it analyses every window again, the
// first of them half held, as it would have.
TEST(ToneBankHold, AnalysesNoWindowWhileHeldAndEveryOneOnceReleased) {
    const std::vector<std::int16_t> x = testSignal();
    constexpr int kHalf = 51;
    ToneBank held, free;
    held.configure(kDtmf, kHalf);
    free.configure(kDtmf, kHalf);
    held.setMinPower(0.0f);
    free.setMinPower(0.0f);
    held.setHeld(true);
    const std::size_t release = 20 * kHalf + 7;
    int whileHeld = 0, analysedWhileHeld = 0;
    held.feed(std::span(x).first(release), [&](const ToneBank::Window& w) {
        ++whileHeld;
        analysedWhileHeld += w.analysed;
    });
    free.feed(std::span(x).first(release), [](const ToneBank::Window&) {});
    EXPECT_GT(whileHeld, 15);
    EXPECT_EQ(analysedWhileHeld, 0);
    held.setHeld(false);
    std::vector<ToneBank::Window> after, expected;
    held.feed(std::span(x).subspan(release),
              [&](const ToneBank::Window& w) { after.push_back(w); });
    free.feed(std::span(x).subspan(release),
              [&](const ToneBank::Window& w) { expected.push_back(w); });
    ASSERT_EQ(after.size(), expected.size());
    ASSERT_FALSE(after.empty());
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_TRUE(after[i].analysed) << i;
        EXPECT_EQ(after[i].start, expected[i].start);
        EXPECT_EQ(after[i].re, expected[i].re) << "window at " << after[i].start;
        EXPECT_EQ(after[i].im, expected[i].im) << "window at " << after[i].start;
    }
}

INSTANTIATE_TEST_SUITE_P(HalfLengthsAndToneSets, ToneBankDft,
                         testing::Combine(testing::Values(16, 18, 19, 34, 35, 40, 50, 51, 66, 67,
                                                          80),
                                          testing::Range(0, 5)));

} // namespace
} // namespace quirofone::dsp
