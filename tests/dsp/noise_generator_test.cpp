// The line noise: its level, its Gaussian amplitudes, its flat spectrum, and that a seed gives
// the same noise however it is asked for.

#include "test_signals.h"

#include "quirofone/dsp/level.h"
#include "quirofone/dsp/noise_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quirofone::dsp {
namespace {

using test::Samples;

Samples noise(double dbm0, std::uint64_t seed, std::size_t n) {
    Samples x(n);
    NoiseGenerator(dbm0, seed).generate(x);
    return x;
}

double meanSquare(const Samples& x) {
    double sq = 0;
    for (auto v : x)
        sq += static_cast<double>(v) * v;
    return sq / static_cast<double>(x.size());
}

TEST(NoiseGenerator, HasTheLevelAskedForAtEveryLevel) {
    for (const double dbm0 : {-60.0, -50.0, -30.0, -20.0, -10.0}) {
        const Samples x = noise(dbm0, 5, 80000);
        double sum = 0;
        for (auto v : x)
            sum += v;
        EXPECT_NEAR(meanSquareToDbm0(meanSquare(x)), dbm0, 0.1) << dbm0 << " dBm0";
        EXPECT_NEAR(sum / static_cast<double>(x.size()), 0.0, 0.02 * rmsAmplitude(dbm0))
            << dbm0 << " dBm0";
    }
}

TEST(NoiseGenerator, ASeedGivesTheSameNoiseInAnyBlocksAndAnotherSeedOther) {
    const Samples whole = noise(-20.0, 5, 20000);
    EXPECT_EQ(noise(-20.0, 5, 20000), whole);
    EXPECT_NE(noise(-20.0, 6, 20000), whole);

    NoiseGenerator g(-20.0, 5);
    Samples blocks(whole.size());
    static constexpr std::size_t kBlocks[] = {160, 1, 31, 33, 256, 7, 0, 64};
    for (std::size_t i = 0, b = 0; i < blocks.size(); ++b) {
        const std::size_t n = std::min(kBlocks[b % std::size(kBlocks)], blocks.size() - i);
        g.generate(std::span(blocks).subspan(i, n));
        i += n;
    }
    EXPECT_EQ(blocks, whole);

    // Mixed in, it is the same noise added to the signal.
    Samples mixed(whole.size(), 1000);
    NoiseGenerator(-20.0, 5).add(mixed);
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(mixed[i], whole[i] + 1000) << "at " << i;
}

// A signal mixed into another buffer, in blocks that cut runs anywhere, comes out as the same
// signal copied and mixed in place would, saturating near full scale, and nothing past the
// signal's end is written.
TEST(NoiseGenerator, MixesASignalIntoAnotherBufferAsMixingItsCopyWould) {
    Samples signal(6000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<std::int16_t>(
            i % 3 == 0 ? (i % 2 ? 32760 : -32765) : static_cast<int>(i * 37 % 65536) - 32768);
    Samples expected = signal;
    NoiseGenerator(-10.0, 9).add(expected);

    constexpr std::int16_t kUntouched = 12345;
    Samples out(signal.size() + 1, kUntouched);
    NoiseGenerator g(-10.0, 9);
    static constexpr std::size_t kBlocks[] = {1, 31, 160, 33, 0, 64, 7, 256, 32};
    for (std::size_t i = 0, b = 0; i < signal.size(); ++b) {
        const std::size_t n = std::min(kBlocks[b % std::size(kBlocks)], signal.size() - i);
        g.mix(std::span<const std::int16_t>(signal).subspan(i, n), std::span(out).subspan(i));
        ASSERT_EQ(out[i + n], kUntouched) << "past the block at " << i;
        i += n;
    }
    out.pop_back();
    EXPECT_EQ(out, expected);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
}

TEST(NoiseGenerator, MixesInSaturatingInsteadOfWrapping) {
    Samples x(8000, 32000);
    NoiseGenerator(-10.0, 2).add(x);
    EXPECT_EQ(*std::max_element(x.begin(), x.end()), 32767);
    EXPECT_GT(*std::min_element(x.begin(), x.end()), 0);
}

// The share of samples within k standard deviations, against the normal distribution's, and
// the third and fourth moments (0 and 3 for a Gaussian).
TEST(NoiseGenerator, AmplitudesAreGaussian) {
    const Samples x = noise(-20.0, 9, std::size_t{1} << 20);
    const double sigma = std::sqrt(meanSquare(x));
    EXPECT_NEAR(sigma, rmsAmplitude(-20.0), 0.01 * sigma);
    double m3 = 0, m4 = 0;
    for (auto v : x) {
        const double z = v / sigma;
        m3 += z * z * z;
        m4 += z * z * z * z;
    }
    const double n = static_cast<double>(x.size());
    EXPECT_NEAR(m3 / n, 0.0, 0.02);
    EXPECT_NEAR(m4 / n, 3.0, 0.05);
    for (const double k : {0.5, 1.0, 2.0, 3.0, 4.0}) {
        std::size_t within = 0;
        for (auto v : x)
            within += std::abs(v) <= k * sigma;
        const double expected = std::erf(k / std::numbers::sqrt2);
        // Binomial spread over 2^20 samples is under 0.0005.
        EXPECT_NEAR(within / n, expected, 0.002) << k << " sigma";
    }
}

// White: no sample says anything of the next ones (also across the generator's own runs), and
// the power is the same in every part of the band.
TEST(NoiseGenerator, SpectrumIsFlat) {
    const Samples x = noise(-20.0, 11, std::size_t{1} << 20);
    const double power = meanSquare(x);
    const double n = static_cast<double>(x.size());
    for (std::size_t lag = 1; lag <= 100; ++lag) {
        double c = 0;
        for (std::size_t i = lag; i < x.size(); ++i)
            c += static_cast<double>(x[i]) * x[i - lag];
        // One standard deviation is 1/sqrt(n), about 0.001.
        EXPECT_NEAR(c / (n - lag) / power, 0.0, 0.006) << "lag " << lag;
    }

    // Power at a spread of frequencies, averaged over windows.
    constexpr int kWindow = 200;
    std::vector<double> bands;
    for (double hz = 200; hz < 4000; hz += 400) {
        const double c = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kSampleRate);
        double sum = 0;
        for (std::size_t w = 0; w + kWindow <= x.size(); w += kWindow) {
            double s1 = 0, s2 = 0;
            for (int j = 0; j < kWindow; ++j) {
                const double s0 = x[w + j] + c * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            sum += s1 * s1 + s2 * s2 - c * s1 * s2;
        }
        bands.push_back(sum);
    }
    double mean = 0;
    for (double b : bands)
        mean += b / static_cast<double>(bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i)
        EXPECT_NEAR(10.0 * std::log10(bands[i] / mean), 0.0, 0.3) << 200 + 400 * i << " Hz";
}

} // namespace
} // namespace quirofone::dsp
