// bina-decode: files made with the generators decode to the expected lines; unreadable input
// fails with a message.

#include "tools/decode.h"

#include "sound_files.h"

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/sample_rate.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // A folder of the test's own, so that runs in parallel never meet.
        dir_ = fs::temp_directory_path() /
               ("bina-decode-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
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

    // Writes `x` (8 kHz mono) as a file at `rate` with `channels` identical channels.
    fs::path writeWav(const std::vector<std::int16_t>& x, int rate, int channels, int format) {
        const fs::path p = dir_ / ("line" + std::to_string(rate) + ".audio");
        bina::sound_files::writeSound(p.string(), x, rate, channels, format);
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

// What cannot be decoded fails with the reason, before anything waits on a FIFO for a writer;
// a header without samples is such a file, as it is for a port.
TEST_F(DecodeTool, WhatIsNotARegularSoundFileIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        const char* says;
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "is a directory"},
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"empty.wav", bina::sound_files::writeEmptyWav, "no audio"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir_ / c.name).string();
        c.make(path);
        std::string out, err;
        EXPECT_EQ(runTool({path}, out, err), 1) << c.name;
        EXPECT_NE(err.find("cannot read " + path + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_TRUE(out.empty()) << out;
    }
    std::string out, err;
    EXPECT_EQ(runTool({"/dev/null"}, out, err), 1);
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
}

// Memory follows what is read: a header claiming 64 GiB of samples costs what the file holds.
TEST_F(DecodeTool, AHeaderThatClaimsHoursIsDecodedForWhatItHolds) {
    const std::string path = (dir_ / "claims.flac").string();
    bina::sound_files::writeFlacClaiming(path, (std::uint64_t{1} << 36) - 1);
    std::string out, err;
    EXPECT_EQ(runTool({path}, out, err), 0) << err;
    EXPECT_TRUE(err.empty()) << err;
}

// "-" reads standard input: a file put there, or a pipe from another program.
TEST_F(DecodeTool, DashReadsStandardInput) {
    const fs::path wav = writeWav(line(), kSampleRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string json, err;
    ASSERT_EQ(runTool({"--json", wav.string()}, json, err), 0) << err;
    ASSERT_NE(json.find("2155556666"), std::string::npos);

    auto fromStdin = [&](int fd) {
        const int saved = ::dup(STDIN_FILENO);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
        std::string out;
        EXPECT_EQ(runTool({"--json", "-"}, out, err), 0) << err;
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
        return out;
    };
    const int file = ::open(wav.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    EXPECT_EQ(fromStdin(file), json);

    // The file is larger than a pipe holds: a child process writes it as it is read.
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(pipe[0]);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(pipe[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                ::_exit(1);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    EXPECT_EQ(fromStdin(pipe[0]), json);
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace bina::tools
