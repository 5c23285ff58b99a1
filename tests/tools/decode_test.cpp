// bina-decode: files made with the generators decode to the expected lines; unreadable input
// fails with a message.

#include "tools/decode.h"

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/sample_rate.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bina::tools {
namespace {

using namespace quirofone::dsp;
namespace fs = std::filesystem;

class DecodeTool : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("bina-decode-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // 1 s of silence, a DTMF caller ID, 1 s of silence, a V.23 one.
    static std::vector<std::int16_t> line() {
        std::vector<std::int16_t> x(samplesFromMs(1000), 0);
        CallerIdSignalOptions o;
        o.tailMs = 1000;
        const auto a = CallerIdSignal::render("1133334444", "", {Signalling::Dtmf}, o);
        const auto b = CallerIdSignal::render("2155556666", "ANA LIMA",
                                              {Signalling::V23, MessageFormat::Mdmf}, o);
        x.insert(x.end(), a.begin(), a.end());
        x.insert(x.end(), b.begin(), b.end());
        return x;
    }

    // Writes `x` (8 kHz mono) as a WAV at `rate` with `channels` identical channels.
    fs::path writeWav(const std::vector<std::int16_t>& x, int rate, int channels, int format) {
        std::vector<std::int16_t> up;
        const double step = static_cast<double>(kSampleRate) / rate;
        for (double t = 0; t < x.size() - 1; t += step) {
            const std::size_t i = static_cast<std::size_t>(t);
            const double f = t - i;
            const auto v = static_cast<std::int16_t>(x[i] * (1 - f) + x[i + 1] * f);
            for (int c = 0; c < channels; ++c)
                up.push_back(v);
        }
        const fs::path p = dir_ / ("line" + std::to_string(rate) + ".audio");
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        sf_writef_short(f, up.data(), static_cast<sf_count_t>(up.size() / channels));
        sf_close(f);
        return p;
    }

    int runTool(std::vector<std::string> args, std::string& out, std::string& err) {
        std::ostringstream o, e;
        const int rc = run(args, o, e);
        out = o.str();
        err = e.str();
        return rc;
    }

    static std::vector<std::string> linesOf(const std::string& s, const std::string& kind) {
        std::vector<std::string> v;
        std::istringstream in(s);
        for (std::string l; std::getline(in, l);)
            if (l.find(kind) != std::string::npos)
                v.push_back(l);
        return v;
    }

    fs::path dir_;
};

TEST_F(DecodeTool, WavAt8kDecodesToTheExpectedLines) {
    const fs::path wav = writeWav(line(), kSampleRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string out, err;
    ASSERT_EQ(runTool({wav.string()}, out, err), 0) << err;
    const auto ids = linesOf(out, "caller-id");
    ASSERT_EQ(ids.size(), 2u) << out;
    // The DTMF caller ID ends with its 'C' digit, 1 s + 12 digits of 140 ms in.
    EXPECT_EQ(ids[0].substr(ids[0].find(' ')),
              " caller-id signalling=dtmf number=1133334444 name=\"\" number-absence=none "
              "name-absence=none format=none");
    const double t0 = std::stod(ids[0]);
    EXPECT_NEAR(t0, 1.0 + 11 * 0.14 + 0.04, 0.05);
    EXPECT_EQ(ids[1].substr(ids[1].find(' ')),
              " caller-id signalling=v23 number=2155556666 name=\"ANA LIMA\" number-absence=none "
              "name-absence=none format=mdmf date-time=01011200");
    EXPECT_EQ(linesOf(out, " digit ").size(), 12u);
    EXPECT_FALSE(linesOf(out, "silence-on").empty());
}

TEST_F(DecodeTool, StereoAt16kIsMixedAndResampledAndJsonIsOneObjectPerLine) {
    const fs::path wav = writeWav(line(), 16000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string out, err;
    ASSERT_EQ(runTool({"--json", wav.string()}, out, err), 0) << err;
    const auto ids = linesOf(out, "\"caller-id\"");
    ASSERT_EQ(ids.size(), 2u) << out;
    EXPECT_NE(ids[0].find("\"signalling\":\"dtmf\",\"number\":\"1133334444\",\"name\":\"\""),
              std::string::npos)
        << ids[0];
    EXPECT_NE(ids[1].find("\"number\":\"2155556666\",\"name\":\"ANA LIMA\""), std::string::npos)
        << ids[1];
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        EXPECT_EQ(l.front(), '{');
        EXPECT_EQ(l.back(), '}');
    }
}

TEST_F(DecodeTool, SettingsFlagsReachTheReceiver) {
    const fs::path wav = writeWav(line(), kSampleRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string out, err;
    // FSK off and MF digits: nothing of either caller ID is found.
    ASSERT_EQ(runTool({"--fsk", "off", "--tone", "mf", wav.string()}, out, err), 0) << err;
    EXPECT_TRUE(linesOf(out, "caller-id").empty()) << out;
    // A threshold over the digits' level (-10 dBm0) hides them.
    ASSERT_EQ(runTool({"--threshold", "-5", "--fsk", "off", wav.string()}, out, err), 0);
    EXPECT_TRUE(linesOf(out, " digit ").empty()) << out;
}

TEST_F(DecodeTool, UnreadableInputFailsWithAMessage) {
    std::string out, err;
    EXPECT_NE(runTool({(dir_ / "missing.wav").string()}, out, err), 0);
    EXPECT_NE(err.find("cannot read"), std::string::npos) << err;

    const fs::path text = dir_ / "notes.wav";
    std::ofstream(text) << "this is not audio\n";
    EXPECT_NE(runTool({text.string()}, out, err), 0);
    EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
    EXPECT_TRUE(out.empty());

    EXPECT_EQ(runTool({"--tone", "pulse", text.string()}, out, err), 2);
    EXPECT_NE(err.find("usage"), std::string::npos);
    EXPECT_EQ(runTool({}, out, err), 2);
}

} // namespace
} // namespace bina::tools
