// Talk-off: digit detectors at their default settings over minutes of Portuguese speech
// (tests/data/speech.flac, made by tests/data/make_speech.sh) and of harmonised music must
// report no digit, and the FSK receivers no message in speech.

#include "test_signals.h"

#include "quirofone/dsp/caller_id_receiver.h"

#include <sndfile.h>
#include <spandsp.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quirofone::dsp {
namespace {

using test::Samples;

Samples loadSpeech() {
    const char* dir = std::getenv("BINA_TEST_DATA");
    const std::string path = std::string(dir ? dir : BINA_DSP_TEST_DATA) + "/speech.flac";
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    Samples x(static_cast<std::size_t>(info.frames));
    x.resize(static_cast<std::size_t>(sf_readf_short(f, x.data(), info.frames)));
    sf_close(f);
    EXPECT_EQ(info.samplerate, kSampleRate);
    EXPECT_EQ(info.channels, 1);
    return x;
}

const Samples& speech() {
    static const Samples x = loadSpeech();
    return x;
}

double perHour(std::size_t n, std::size_t samples) {
    return n * 3600.0 * kSampleRate / samples;
}

TEST(TalkOff, DtmfDetectorReportsNoDigitInSpeech) {
    const Samples& x = speech();
    ASSERT_GT(x.size(), samplesFromMs(180'000)) << "speech fixture missing or short";
    const std::string got = test::detectDtmf(x);

    dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
    dtmf_rx(rx, x.data(), static_cast<int>(x.size()));
    char buf[4096];
    const std::size_t theirs = dtmf_rx_get(rx, buf, sizeof buf);
    dtmf_rx_free(rx);

    std::printf("DTMF talk-off over %.1f min of speech: ours %zu false digits (%.1f/hour) '%s', "
                "spandsp %zu (%.1f/hour)\n",
                static_cast<double>(x.size()) / kSampleRate / 60.0, got.size(),
                perHour(got.size(), x.size()), got.c_str(), theirs, perHour(theirs, x.size()));
    EXPECT_EQ(got, "");
}

TEST(TalkOff, TwistTwoOffStillRejectsSpeechAtALowThreshold) {
    // The talk-off guards do not rest on the margin: with it off and the threshold well down,
    // speech must still give nothing.
    DigitDetectorSettings s;
    s.marginDb = 0;
    s.minLevelDbm0 = -40;
    s.twist1Db = 12;
    const std::string got = test::detectDtmf(speech(), s);
    std::printf("DTMF talk-off, twist1 12, margin 0, threshold -40: %zu false digits\n",
                got.size());
    EXPECT_EQ(got, "");
}

TEST(TalkOff, MfDetectorReportsNoDigitInSpeech) {
    const Samples& x = speech();
    ASSERT_FALSE(x.empty());
    for (const auto& set : {MfFrequencies::r2Forward(), MfFrequencies::r1()}) {
        MfDetectorSettings s;
        s.frequencies = set;
        const std::string got = test::detectMf(x, s);
        std::printf("MF (%g Hz..) talk-off: %zu false digits (%.1f/hour) '%s'\n", set.hz[0],
                    got.size(), perHour(got.size(), x.size()), got.c_str());
        EXPECT_EQ(got, "");
    }
}

// Two voices a third or a sixth apart put two pure tones on the line at once, now and then
// within 2 % of a digit's; what gives them away is what comes with them (a bass, harmonics)
// and that they follow other notes with no pause.
TEST(TalkOff, NoDigitInHarmonisedMusic) {
    const Samples x = test::harmonisedMusic(600, 7);
    const std::string dtmf = test::detectDtmf(x);
    std::printf("DTMF talk-off over 10 min of harmonised music: %zu false digits '%s'\n",
                dtmf.size(), dtmf.c_str());
    EXPECT_EQ(dtmf, "");
    for (const auto& set : {MfFrequencies::r2Forward(), MfFrequencies::r1()}) {
        MfDetectorSettings s;
        s.frequencies = set;
        const std::string mf = test::detectMf(x, s);
        std::printf("MF (%g Hz..) talk-off over the music: %zu false digits '%s'\n", set.hz[0],
                    mf.size(), mf.c_str());
        EXPECT_EQ(mf, "");
    }
}

// What the FSK receivers of a line report of any kind: callers, message waiting, and malformed
// messages apart.
struct FskReports {
    int messages = 0, malformed = 0;
};

FskReports fskReports(std::span<const std::int16_t> x) {
    CallerIdReceiverSettings s;
    s.fskEnabled = true;
    CallerIdReceiver rx(s);
    FskReports r;
    CallerIdEvent e;
    for (std::size_t i = 0; i < x.size(); i += 160) {
        rx.feed(x.subspan(i, std::min<std::size_t>(160, x.size() - i)));
        while (rx.poll(e)) {
            const bool fsk =
                isFsk(e.kind == CallerIdEventKind::CallerId ? e.callerId.signalling : e.signalling);
            r.messages += fsk && (e.kind == CallerIdEventKind::CallerId ||
                                  e.kind == CallerIdEventKind::MessageWaiting);
            r.malformed += e.kind == CallerIdEventKind::MalformedMessage;
        }
    }
    return r;
}

TEST(TalkOff, FskReceiversRaiseNoMessageInSpeech) {
    ASSERT_FALSE(speech().empty());
    for (const double gainDb : {6.0, 0.0, -10.0, -20.0, -30.0}) {
        Samples x = speech();
        const double g = std::pow(10.0, gainDb / 20.0);
        for (auto& v : x)
            v = static_cast<std::int16_t>(std::clamp(std::lround(v * g), -32768L, 32767L));
        const FskReports r = fskReports(x);
        std::printf("FSK talk-off, speech at %+.0f dB: %d messages, %d malformed\n", gainDb,
                    r.messages, r.malformed);
        EXPECT_EQ(r.messages, 0) << gainDb;
        EXPECT_EQ(r.malformed, 0) << gainDb;
    }
}

// The hardest material for the FSK gate: long steady tones at and near both marks, starting and
// stopping abruptly at every level, on a quiet line.
TEST(TalkOff, SteadyTonesAtTheMarksGiveNoMessage) {
    Samples x;
    std::uint64_t r = 3;
    auto next = [&r](std::uint64_t n) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        return (r >> 33) % n;
    };
    for (int i = 0; i < 600; ++i) {
        const double hz = (next(2) ? 1200.0 : 1300.0) + static_cast<double>(next(21)) - 10.0;
        Samples tone(400 + next(4000), 0);
        test::addSine(tone, hz, -10.0 - static_cast<double>(next(45)));
        test::append(x, tone);
        test::append(x, test::silence(next(2000)));
    }
    test::addNoise(x, -50, 9);
    const FskReports rep = fskReports(x);
    std::printf("FSK talk-off, %.1f min of steady tones at the marks: %d messages, %d malformed\n",
                static_cast<double>(x.size()) / kSampleRate / 60.0, rep.messages, rep.malformed);
    EXPECT_EQ(rep.messages, 0);
}

} // namespace
} // namespace quirofone::dsp
