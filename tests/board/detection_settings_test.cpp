// The port's detector settings change what is heard the way the window's labels say: a larger
// twist 1 is less strict, a larger twist 2 is stricter, a higher silence threshold misses
// quieter tones.

#include "board_fixture.h"

namespace quirofone::board::testing {
namespace {

struct SettingsCase {
    const char* name;
    double sentLevel; // dBm0 of the low tone
    double sentTwist; // high tone minus low tone, dB
    double noise;     // dBm0
    int twist1;
    int twist2;
    int threshold;
    bool identified;
};

class DetectionSettings : public BoardFixture,
                          public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(DetectionSettings, DecideWhatIsIdentified) {
    const auto c = GetParam();
    for (const char* signalling : {"dtmf", "mf"}) {
        SCOPED_TRACE(signalling);
        board->shutdown();
        events.clear();
        writeConfig(QStringLiteral("[callers]\n1=4133334444 Ana\n2=21987654321 Rui\n"
                                   "[port1]\nsignalling=%1\nfirst_call=1\ninterval_min=20\n"
                                   "interval_max=20\nrings=1\nlevel=%2\ntwist=%3\nnoise=%4\n")
                        .arg(signalling)
                        .arg(c.sentLevel)
                        .arg(c.sentTwist)
                        .arg(c.noise)
                        .toUtf8());
        ASSERT_EQ(board->start(), ResultCode::Ok);
        monitor(1, signalling[0] == 'm' ? dsp::Signalling::Mf : dsp::Signalling::Dtmf);
        ASSERT_EQ(board->setTwist(1, c.twist1, c.twist2), ResultCode::Ok);
        ASSERT_EQ(board->setSilenceThreshold(1, c.threshold), ResultCode::Ok);
        runSeconds(100);

        std::vector<QString> sent, heard;
        for (const auto& call : exchange(1).placedCalls())
            if (call.callerIdComplete)
                sent.push_back(call.caller.number);
        for (const auto& e : eventsOf(BoardEvent::Kind::CallerId))
            heard.push_back(e.text);
        ASSERT_GE(sent.size(), 3u);
        if (c.identified)
            EXPECT_EQ(heard, sent);
        else
            EXPECT_TRUE(heard.empty()) << heard.size() << " identified";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionSettings,
    ::testing::Values(
        // The window's defaults hear a clean signal.
        SettingsCase{"defaults", -10, 0, -50, 10, 0, -30, true},
        // Low tone 8 dB louder: within twist 1 = 10, beyond twist 1 = 4.
        SettingsCase{"lowTwistWithinTwist1", -10, -8, -50, 10, 0, -30, true},
        SettingsCase{"lowTwistBeyondTwist1", -10, -8, -50, 4, 0, -30, false},
        // High tone 5 dB louder: twist 1 = 10 allows 6 dB of it, twist 1 = 6 only 2 dB.
        SettingsCase{"highTwistWithinTwist1", -10, 5, -50, 10, 0, -30, true},
        SettingsCase{"highTwistBeyondTwist1", -10, 5, -50, 6, 0, -30, false},
        // Tones that stand clear of the noise pass any margin up to the strictest;
        // in strong noise the strictest margin refuses them.
        SettingsCase{"twist2OnACleanLine", -10, 0, -60, 10, 20, -30, true},
        SettingsCase{"twist2InNoiseLenient", -20, 0, -32, 10, 0, -30, true},
        SettingsCase{"twist2InNoiseStrict", -20, 0, -32, 10, 40, -30, false},
        // Tones at -25 dBm0 are above a -30 dB threshold and below a -20 dB one.
        SettingsCase{"quietTonesAboveThreshold", -25, 0, -60, 10, 0, -30, true},
        SettingsCase{"quietTonesBelowThreshold", -25, 0, -60, 10, 0, -20, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quirofone::board::testing
