// DTMF receiver acceptance: frequency tolerance, twist, dynamic range, noise, timing, level.

#include "test_signals.h"

#include "quirofone/dsp/level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quirofone::dsp {
namespace {

using test::Samples;

constexpr std::string_view kAllKeys = "123A456B789C*0#D";

TEST(DtmfDetector, DecodesEveryKeyAtTheDefaults) {
    const Samples x = test::digitTones(kAllKeys, test::tones(-10));
    EXPECT_EQ(test::detectDtmf(x), kAllKeys);
}

TEST(DtmfDetector, ReportsOnsetWithinAHalfWindow) {
    Samples x = test::silence(1234);
    test::append(x, test::digitTones("7", test::tones(-10)));
    DtmfDetector d;
    d.feed(x);
    DigitEvent e;
    ASSERT_TRUE(d.poll(e));
    EXPECT_EQ(e.digit, '7');
    EXPECT_NEAR(static_cast<double>(e.onset), 1234.0, 51.0);
    EXPECT_GT(e.detected, e.onset);
}

struct Offset {
    double low, high;
    bool accepted;
};

class DtmfFrequencyOffset : public testing::TestWithParam<Offset> {};

// On a clean line a tone is held to little more than the 1.5 % every receiver must take: music's
// notes near the digits' pitches are mostly further off.
TEST_P(DtmfFrequencyOffset, AcceptsWithinOnePointFiveAndRejectsPastTwoPercentOnACleanLine) {
    const Offset o = GetParam();
    DigitToneOptions t = test::tones(-10);
    t.lowOffset = o.low;
    t.highOffset = o.high;
    const Samples x = test::digitTones(kAllKeys, t);
    EXPECT_EQ(test::detectDtmf(x), o.accepted ? std::string(kAllKeys) : std::string());
}

INSTANTIATE_TEST_SUITE_P(Table, DtmfFrequencyOffset,
                         testing::Values(Offset{0.015, 0.015, true}, Offset{-0.015, -0.015, true},
                                         Offset{0.015, -0.015, true}, Offset{-0.015, 0.015, true},
                                         Offset{0.021, 0.0, false}, Offset{0.0, -0.021, false},
                                         Offset{0.035, 0.0, false}, Offset{-0.035, 0.0, false},
                                         Offset{0.0, 0.035, false}, Offset{0.0, -0.035, false},
                                         Offset{0.035, 0.035, false},
                                         Offset{-0.035, -0.035, false}));

struct Twist {
    double twist1;
    double highMinusLow; // dB
    bool accepted;
};

class DtmfTwist : public testing::TestWithParam<Twist> {};

TEST_P(DtmfTwist, AcceptsUpToTheSettingOnEachSide) {
    const Twist t = GetParam();
    // The louder tone at -8 dBm0, the other below it.
    const double low = t.highMinusLow > 0 ? -8.0 - t.highMinusLow : -8.0;
    const Samples x = test::digitTones(kAllKeys, test::tones(low, 70, 70, t.highMinusLow));
    DigitDetectorSettings s;
    s.twist1Db = t.twist1;
    EXPECT_EQ(test::detectDtmf(x, s), t.accepted ? std::string(kAllKeys) : std::string())
        << "twist1 " << t.twist1 << " high-low " << t.highMinusLow;
}

// Low tone louder: allowed up to twist1. High tone louder: up to twist1 - 4 (at least 1).
INSTANTIATE_TEST_SUITE_P(
    Table, DtmfTwist,
    testing::Values(Twist{10, -9, true}, Twist{10, -11, false}, Twist{10, 5, true},
                    Twist{10, 7, false}, Twist{8, -7, true}, Twist{8, -9, false}, Twist{8, 3, true},
                    Twist{8, 5, false}, Twist{4, -3, true}, Twist{4, -5, false},
                    Twist{4, 0.5, true}, Twist{4, 2, false}, Twist{14, -13, true},
                    Twist{14, -15, false}, Twist{14, 9, true}, Twist{14, 11, false}));

TEST(DtmfDetector, ReverseTwistIsNarrowerThanNormalTwist) {
    EXPECT_DOUBLE_EQ(reverseTwistDb(10), 6);
    EXPECT_DOUBLE_EQ(reverseTwistDb(8), 4);
    EXPECT_DOUBLE_EQ(reverseTwistDb(4), 1);
    EXPECT_DOUBLE_EQ(reverseTwistDb(0.5), 0.5);
}

// The cheap refusal before the frequency check must never refuse a pair the full level check,
// on powers restored by any share down to the least, would pass: at each limit's edge, on both
// sides of it, and for every share in between.
TEST(ToneLimits, LevelsMayPassWheneverSomeRestoredPowersPass) {
    constexpr float kLeast = 0.7f;
    for (const double twist1 : {0.5, 4.0, 10.0, 14.0}) {
        DigitDetectorSettings settings;
        settings.twist1Db = twist1;
        const ToneLimits limits = ToneLimits::from(settings);
        int passed = 0, refused = 0;
        for (double lowDb = -45; lowDb <= -5; lowDb += 0.25)
            for (double highDb = -45; highDb <= -5; highDb += 0.25) {
                const auto low = static_cast<float>(dbm0ToMeanSquare(lowDb));
                const auto high = static_cast<float>(dbm0ToMeanSquare(highDb));
                bool some = false;
                for (const float a : {kLeast, 0.8f, 0.9f, 1.0f})
                    for (const float b : {kLeast, 0.8f, 0.9f, 1.0f})
                        some = some || limits.levelsPass(low / a, high / b);
                const bool may = limits.levelsMayPass(low, high, kLeast);
                passed += some;
                refused += !may;
                ASSERT_TRUE(may || !some)
                    << "twist1 " << twist1 << " low " << lowDb << " high " << highDb;
            }
        // Both sides of the limits were reached.
        EXPECT_GT(passed, 0) << twist1;
        EXPECT_GT(refused, 0) << twist1;
    }
}

struct Margin {
    double margin;
    double interfererDb; // a third tone of the row group, relative to the row tone
    bool accepted;
};

class DtmfMargin : public testing::TestWithParam<Margin> {};

TEST_P(DtmfMargin, EachToneMustExceedTheOthersOfItsGroupByTheMargin) {
    const Margin m = GetParam();
    Samples x = test::digitTones("5", test::tones(-10, 100, 100)); // row 770 Hz
    // 941 Hz, far enough from 770 to be measured on its own, for the tone's length.
    Samples third(samplesFromMs(100), 0);
    test::addSine(third, 941.0, -10 + m.interfererDb);
    for (std::size_t i = 0; i < third.size(); ++i)
        x[i] = static_cast<std::int16_t>(x[i] + third[i]);
    DigitDetectorSettings s;
    s.marginDb = m.margin;
    EXPECT_EQ(test::detectDtmf(x, s), m.accepted ? "5" : "");
}

INSTANTIATE_TEST_SUITE_P(Table, DtmfMargin,
                         testing::Values(Margin{0, -5, true}, Margin{6, -8, true},
                                         Margin{6, -4, false}, Margin{10, -12, true},
                                         Margin{10, -8, false}));

TEST(DtmfDetector, DynamicRangeOf35DbAtThresholdMinus40) {
    DigitDetectorSettings s;
    s.minLevelDbm0 = -40;
    for (double level = -3; level >= -38; level -= 5) {
        const Samples x = test::digitTones(kAllKeys, test::tones(level));
        EXPECT_EQ(test::detectDtmf(x, s), kAllKeys) << level << " dBm0 per tone";
    }
}

// The threshold is the line's silence level: a pair whose tones together are above it is not
// silence. Each tone 2 dB under it puts the pair 1 dB over it; 4 dB under, 1 dB under it.
TEST(DtmfDetector, APairOverTheThresholdIsADigitAndOneUnderItIsSilence) {
    for (double threshold : {-20.0, -30.0, -40.0, -48.0}) {
        DigitDetectorSettings s;
        s.minLevelDbm0 = threshold;
        EXPECT_EQ(test::detectDtmf(test::digitTones(kAllKeys, test::tones(threshold - 4)), s), "")
            << threshold;
        EXPECT_EQ(test::detectDtmf(test::digitTones(kAllKeys, test::tones(threshold - 2)), s),
                  kAllKeys)
            << threshold;
    }
}

struct Noisy {
    double snrDb;
    std::size_t maxErrors; // in 1000 digits
};

class DtmfInNoise : public testing::TestWithParam<Noisy> {};

// Noise the tones only just stand out of: at 6 dB S/N they hold four fifths of the line's
// power, at 3 dB two thirds. Ten runs of 100 digits of 50 to 70 ms, each run at its own level
// from -8 to -20 dBm0 with its noise.
TEST_P(DtmfInNoise, GetsEveryDigitRight) {
    const Noisy n = GetParam();
    const std::string digits = test::randomDigits(1000, kAllKeys, 42);
    Samples x;
    for (std::size_t run = 0; run < 10; ++run) {
        Samples y = test::silence(samplesFromMs(100)); // the line, before the first digit
        for (std::size_t i = run * 100; i < run * 100 + 100; ++i) {
            const int ms = 50 + 10 * static_cast<int>(i % 3);
            test::append(
                y, test::digitTones(digits.substr(i, 1), test::tones(-8.0 - 1.3 * run, ms, ms)));
        }
        test::addNoiseAtSnr(y, n.snrDb, run);
        test::append(x, y);
    }
    const std::size_t errors = test::editDistance(test::detectDtmf(x), digits);
    std::printf("DTMF at %g dB S/N: %zu errors in 1000 digits\n", n.snrDb, errors);
    EXPECT_LE(errors, n.maxErrors);
}

INSTANTIATE_TEST_SUITE_P(Table, DtmfInNoise,
                         testing::Values(Noisy{15, 0}, Noisy{6, 0}, Noisy{3, 5}));

// Tones 1.5 % off, which every receiver must take, in noise that makes each window's measure of
// their frequency a few degrees unsure.
TEST(DtmfDetector, TonesOnePointFivePercentOffInNoiseAreAllFound) {
    for (const double low : {-0.015, 0.015})
        for (const double high : {-0.015, 0.015}) {
            const std::string digits = test::randomDigits(200, kAllKeys, 11);
            DigitToneOptions t = test::tones(-12, 50, 50);
            t.lowOffset = low;
            t.highOffset = high;
            Samples x = test::silence(samplesFromMs(100));
            test::append(x, test::digitTones(digits, t));
            test::addNoiseAtSnr(x, 6);
            EXPECT_EQ(test::editDistance(test::detectDtmf(x), digits), 0u) << low << " " << high;
        }
}

// The line's hum and rumble are not what the tones' share of the line is weighed against:
// digits under mains hum stronger than their tones, or in noise whose power lies under 100 Hz,
// are all found.
TEST(DtmfDetector, EveryDigitRightUnderHumAndInLowHeavyNoise) {
    const std::string digits = test::randomDigits(160, kAllKeys, 12);
    struct Case {
        const char* what;
        double mainsHz, humDbm0, pole;
    };
    for (const Case c :
         {Case{"50 Hz hum at -12 dBm0", 50, -12, 0}, Case{"60 Hz hum at -8 dBm0", 60, -8, 0},
          Case{"rumble, pole 0.99", 0, 0, 0.99}, Case{"rumble, pole 0.98", 0, 0, 0.98}}) {
        Samples x = test::silence(samplesFromMs(100));
        test::append(x, test::digitTones(digits, test::tones(-20, 50, 60)));
        if (c.pole > 0) {
            test::addLowHeavyNoiseAtSnr(x, 10, c.pole);
        } else {
            test::addNoiseAtSnr(x, 20);
            test::addHum(x, c.mainsHz, c.humDbm0);
        }
        EXPECT_EQ(test::editDistance(test::detectDtmf(x), digits), 0u) << c.what;
    }
}

// A detector started (or reset) as a digit begins has not heard the line without it: a digit in
// noise within its first 25 ms is still found.
TEST(DtmfDetector, ADigitInNoiseRightAfterAResetIsFound) {
    int missed = 0;
    for (std::size_t lead = 0; lead <= samplesFromMs(25); lead += 8)
        for (std::uint64_t seed = 0; seed < 16; ++seed) {
            const std::string digit(1, kAllKeys[seed]);
            Samples x = test::silence(lead);
            test::append(x, test::digitTones(digit, test::tones(-12, 60, 60)));
            test::addNoiseAtSnr(x, 6, seed + 100 * lead);
            missed += test::detectDtmf(x) != digit;
        }
    EXPECT_EQ(missed, 0);
}

// An echo 10 dB under the digits fills the pause between a digit and the same digit again, and
// follows the last digit as a weaker copy: each digit is found once, repeated ones too.
TEST(DtmfDetector, EachDigitOnceUnderAnEchoOfTheLine) {
    const std::string digits = "A1133224455667788990C##**DD";
    for (const int delayMs : {20, 30, 40, 50, 60}) {
        Samples x = test::silence(samplesFromMs(100));
        test::append(x, test::digitTones(digits, test::tones(-12, 50, 50)));
        test::append(x, test::silence(samplesFromMs(200)));
        test::addNoiseAtSnr(x, 20);
        test::addEcho(x, -10, delayMs);
        EXPECT_EQ(test::detectDtmf(x), digits) << delayMs << " ms";
    }
}

// A digit rises out of a pause; in music one note follows another with no pause between them.
TEST(DtmfDetector, APairThatFollowsAnotherSoundWithNoPauseIsNoDigit) {
    // 150 ms of a chord off the digit frequencies, then the tones of '5' at the same level.
    Samples x(samplesFromMs(150), 0);
    for (double hz : {523.0, 1568.0})
        test::addSine(x, hz, -15);
    test::append(x, test::digitTones("5", test::tones(-15, 100, 100)));
    EXPECT_EQ(test::detectDtmf(x), "");
    // After 40 ms of silence they are one.
    Samples y(samplesFromMs(150), 0);
    for (double hz : {523.0, 1568.0})
        test::addSine(y, hz, -15);
    test::append(y, test::silence(samplesFromMs(40)));
    test::append(y, test::digitTones("5", test::tones(-15, 100, 100)));
    EXPECT_EQ(test::detectDtmf(y), "5");
}

// One digit after another needs no pause: a digit stream is no music.
TEST(DtmfDetector, DifferentDigitsTenMsApartAreEachFound) {
    Samples x = test::silence(samplesFromMs(100));
    test::append(x, test::digitTones(kAllKeys, test::tones(-12, 100, 10)));
    test::addNoise(x, -45);
    EXPECT_EQ(test::detectDtmf(x), kAllKeys);
}

// What comes with the tones tells music from a digit: a partial near their level does, noise
// of the same power does not.
TEST(DtmfDetector, APairWithAnotherPartialNearItIsNoDigitButOneInNoiseIs) {
    const Samples digit = test::digitTones(kAllKeys, test::tones(-12));
    Samples partial = digit;
    for (std::size_t i = 0; i < partial.size(); ++i)
        if (digit[i] != 0) {
            // 400 Hz, 6 dB under each tone, while the tones are on.
            const double v = partial[i] + sineAmplitude(-18) * std::sin(2.0 * std::numbers::pi *
                                                                        400.0 * i / kSampleRate);
            partial[i] = static_cast<std::int16_t>(std::lround(v));
        }
    EXPECT_EQ(test::detectDtmf(partial), "");
    Samples noisy = digit;
    test::addNoise(noisy, -18); // the same power, spread over the band
    EXPECT_EQ(test::detectDtmf(noisy), kAllKeys);
}

// Music's partials come and go: one that stands clearly beside the tones when they would turn a
// digit on refuses them for as long as they last, though it fades before they end. One only
// just near them may be the line's noise, whose strongest bins come that near now and then: the
// tones are looked at again later.
TEST(DtmfDetector, APairRefusedForAPartialBesideItStaysRefusedOnceThePartialFades) {
    struct Case {
        double partialDb; // against each tone
        const char* expected;
    };
    for (const Case c : {Case{-5, ""}, Case{-8.5, "#"}}) {
        Samples x = test::silence(samplesFromMs(100));
        test::append(x, test::digitTones("#", test::tones(-12, 100, 100)));
        // 219 Hz, far from every digit tone, for the tones' first 30 ms.
        Samples partial(samplesFromMs(30), 0);
        test::addSine(partial, 218.75, -12 + c.partialDb);
        for (std::size_t i = 0; i < partial.size(); ++i)
            x[samplesFromMs(100) + i] =
                static_cast<std::int16_t>(x[samplesFromMs(100) + i] + partial[i]);
        EXPECT_EQ(test::detectDtmf(x), c.expected) << c.partialDb;
    }
}

class DtmfDuration : public testing::TestWithParam<int> {};

TEST_P(DtmfDuration, Takes40MsDigitsAndIgnores20MsOnes) {
    const int lead = GetParam(); // shifts the digits against the detector's windows
    Samples x = test::silence(lead);
    test::append(x, test::digitTones(kAllKeys, test::tones(-10, 40, 40)));
    EXPECT_EQ(test::detectDtmf(x), kAllKeys) << "lead " << lead;

    Samples y = test::silence(lead);
    test::append(y, test::digitTones(kAllKeys, test::tones(-10, 20, 40)));
    EXPECT_EQ(test::detectDtmf(y), "") << "lead " << lead;
}

INSTANTIATE_TEST_SUITE_P(Alignments, DtmfDuration, testing::Values(0, 7, 13, 25, 38, 50));

TEST(DtmfDetector, RepeatedDigitNeedsAGapAndADropoutDoesNotSplitOne) {
    // 100 ms of '3' with a 10 ms hole in it is one digit.
    Samples x = test::digitTones("3", test::tones(-10, 100, 0));
    std::fill(x.begin() + 400, x.begin() + 480, 0);
    EXPECT_EQ(test::detectDtmf(x), "3");
    // Two '3's with a 40 ms gap are two.
    EXPECT_EQ(test::detectDtmf(test::digitTones("33", test::tones(-10, 50, 40))), "33");
}

TEST(DtmfDetector, SettingsChangeKeepsTheClock) {
    DtmfDetector d;
    const Samples x = test::digitTones("1", test::tones(-25));
    d.feed(x);
    DigitDetectorSettings s;
    s.minLevelDbm0 = -20;
    d.setSettings(s);
    d.feed(x);
    EXPECT_EQ(d.sampleTime(), 2 * x.size());
    DigitEvent e;
    ASSERT_TRUE(d.poll(e));
    EXPECT_EQ(e.digit, '1');
    EXPECT_FALSE(d.poll(e)) << "the second '1' is under the new threshold";
}

} // namespace
} // namespace quirofone::dsp
