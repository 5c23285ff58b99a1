// MF (two-of-six) receiver acceptance, for both frequency sets.

#include "test_signals.h"

#include "quirofone/dsp/tones.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quirofone::dsp {
namespace {

using test::Samples;

// Renders MF digit signals, varies them, and compares the string the receiver decodes with the
// digits sent. The parameterized tests run once per frequency set: make() builds the audio from
// the set's frequencies, and run() puts the same ones into the settings before detecting. A
// refused signal shows as an empty string. The last test uses no audio and checks the mapping
// between tone pairs and symbols.
constexpr std::string_view kAll = "1234567890ABCD#";

struct Set {
    const char* name;
    MfFrequencies hz;
    double acceptedOffset; // relative
};

const Set kSets[] = {{"R2", MfFrequencies::r2Forward(), 10.0 / 1980.0},
                     {"R1", MfFrequencies::r1(), 0.015}};

class MfSet : public testing::TestWithParam<Set> {
protected:
    Samples make(std::string_view digits, const DigitToneOptions& o) const {
        return test::digitTones(digits, o, Signalling::Mf, GetParam().hz);
    }
    // The frequencies in s are overwritten with the set's own, so a test's settings count only for
    // the other fields.
    std::string run(const Samples& x, MfDetectorSettings s = {}) const {
        s.frequencies = GetParam().hz;
        return test::detectMf(x, s);
    }
};

TEST_P(MfSet, DecodesAllFifteenSignals) {
    EXPECT_EQ(run(make(kAll, test::tones(-10))), kAll);
}

TEST_P(MfSet, FrequencyTolerance) {
    const double ok = GetParam().acceptedOffset;
    for (double lo : {-ok, ok})
        for (double hi : {-ok, ok}) {
            DigitToneOptions t = test::tones(-10);
            t.lowOffset = lo;
            t.highOffset = hi;
            EXPECT_EQ(run(make(kAll, t)), kAll) << lo << " " << hi;
        }
    // Only the low tone is moved here: one tone 3.5 % off must be enough to lose all fifteen
    // digits.
    for (double off : {-0.035, 0.035}) {
        DigitToneOptions t = test::tones(-10);
        t.lowOffset = off;
        EXPECT_EQ(run(make(kAll, t)), "") << off;
    }
}

TEST_P(MfSet, TwistOnBothSides) {
    struct Case {
        double twist1, highMinusLow;
        bool accepted;
    };
    // The two directions have separate limits. twist1Db bounds a weaker high tone: 10 takes -9 and
    // refuses -11, 6 takes -5 and refuses -7. With it at 10, a stronger high tone is still refused
    // at 7 dB.
    for (const Case c : {Case{10, -9, true}, Case{10, -11, false}, Case{10, 5, true},
                         Case{10, 7, false}, Case{6, -5, true}, Case{6, -7, false}}) {
        MfDetectorSettings s;
        s.twist1Db = c.twist1;
        // Keeps the stronger tone at -8 dBm0: for +5 the low tone drops to -13 and the high one
        // lands on -8.
        const double low = c.highMinusLow > 0 ? -8.0 - c.highMinusLow : -8.0;
        EXPECT_EQ(run(make(kAll, test::tones(low, 70, 70, c.highMinusLow)), s),
                  c.accepted ? std::string(kAll) : std::string())
            << c.twist1 << " " << c.highMinusLow;
    }
}

TEST_P(MfSet, MarginNeedsTheOtherFourTonesBelowIt) {
    // Signal 1 (f0 + f1) with f3 added 5 dB under them.
    Samples x = make("1", test::tones(-10, 100, 100));
    Samples third(samplesFromMs(100), 0);
    test::addSine(third, GetParam().hz.hz[3], -15);
    for (std::size_t i = 0; i < third.size(); ++i)
        x[i] = static_cast<std::int16_t>(x[i] + third[i]);
    // The third tone is 5 dB down, so a margin of 3 is met and one of 8 is not.
    MfDetectorSettings s;
    s.marginDb = 3;
    EXPECT_EQ(run(x, s), "1");
    s.marginDb = 8;
    EXPECT_EQ(run(x, s), "");
}

TEST_P(MfSet, DynamicRangeAndThreshold) {
    MfDetectorSettings s;
    s.minLevelDbm0 = -40;
    for (double level : {-3.0, -15.0, -27.0, -38.0})
        EXPECT_EQ(run(make(kAll, test::tones(level)), s), kAll) << level;
    // The threshold is the line's silence level: the pair together 1 dB under it is silence, 1 dB
    // over it is a digit.
    for (double threshold : {-30.0, -48.0}) {
        s.minLevelDbm0 = threshold;
        // Levels are per tone, and two equal tones together are 3 dB stronger: threshold - 4 gives
        // a pair at threshold - 1, threshold - 2 one at threshold + 1.
        EXPECT_EQ(run(make(kAll, test::tones(threshold - 4)), s), "") << threshold;
        EXPECT_EQ(run(make(kAll, test::tones(threshold - 2)), s), kAll) << threshold;
    }
}

TEST_P(MfSet, Takes40MsAndIgnores20Ms) {
    // The lead is a count of samples; it shifts where the tones start in the stream.
    for (int lead : {0, 17, 33, 50}) {
        Samples x = test::silence(lead);
        test::append(x, make(kAll, test::tones(-10, 40, 40)));
        EXPECT_EQ(run(x), kAll) << lead;
        Samples y = test::silence(lead);
        test::append(y, make(kAll, test::tones(-10, 20, 40)));
        EXPECT_EQ(run(y), "") << lead;
    }
}

TEST_P(MfSet, EveryDigitRightInNoise) {
    const std::string digits = test::randomDigits(300, kAll, 5);
    for (double snr : {15.0, 6.0}) {
        Samples x = test::silence(samplesFromMs(100)); // the line, before the first digit
        test::append(x, make(digits, test::tones(-10, 50, 50)));
        test::addNoiseAtSnr(x, snr);
        EXPECT_EQ(test::editDistance(run(x), digits), 0u) << snr << " dB S/N";
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, MfSet, testing::ValuesIn(kSets),
                         [](const testing::TestParamInfo<Set>& i) { return i.param.name; });

// A set whose last tone is no usable frequency: the signals of the other five tones still
// decode, and those of the sixth, which is not where the set says, are not reported.
TEST(MfBadFrequency, OtherTonesStillDecode) {
    std::string withoutSixth;
    for (const char c : kAll)
        if (mfPair(c)->high != 5)
            withoutSixth += c;
    // Over noise, so that each onset is also judged against the spectrum around the tones.
    Samples x = test::silence(samplesFromMs(100));
    test::append(x, test::digitTones(kAll, test::tones(-10), Signalling::Mf));
    test::addNoiseAtSnr(x, 10.0);
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300,
          std::numeric_limits<double>::max(), 4000.0, 4500.0, 0.0, -1980.0}) {
        MfDetectorSettings s;
        s.frequencies.hz[5] = bad;
        EXPECT_EQ(test::detectMf(x, s), withoutSixth) << "sixth tone at " << bad << " Hz";
    }
}

// Six tones make 15 pairs with a < b. Comparing the sorted symbols with kAll shows that none is
// repeated or left out.
TEST(MfSymbols, EveryPairHasOneSymbolAndBack) {
    std::string seen;
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b) {
            const char c = mfSymbol(a, b);
            ASSERT_NE(c, '\0');
            EXPECT_EQ(mfSymbol(b, a), c);
            const auto p = mfPair(c);
            ASSERT_TRUE(p.has_value());
            EXPECT_EQ(p->low, a);
            EXPECT_EQ(p->high, b);
            seen += c;
        }
    std::sort(seen.begin(), seen.end());
    std::string all(kAll);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(seen, all);
    EXPECT_EQ(mfSymbol(2, 2), '\0');
    EXPECT_FALSE(mfPair('*').has_value());
    // R2's numbering: 1 = f0+f1, 0 (signal 10) = f3+f4, 15 = f4+f5.
    EXPECT_EQ(mfSymbol(0, 1), '1');
    EXPECT_EQ(mfSymbol(3, 4), '0');
    EXPECT_EQ(mfSymbol(4, 5), '#');
}

} // namespace
} // namespace quirofone::dsp
