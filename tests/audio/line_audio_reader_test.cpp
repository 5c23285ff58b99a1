// Sound files as line audio: one scaling, any rate and channel count, the same samples however
// they are read, and a reason for every file that cannot be played.

#include "sound_files.h"

#include "quirofone/audio/line_audio_reader.h"
#include "quirofone/dsp/level.h"
#include "quirofone/dsp/sample_rate.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace quirofone::audio {
namespace {

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;

class LineAudio : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of the test's own, so that runs in parallel never meet.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() /
               ("bina-line-audio-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static Samples load(const std::string& path) {
        LineAudioError error = LineAudioError::None;
        std::string detail;
        auto x = loadLineAudio(path, error, detail);
        EXPECT_EQ(error, LineAudioError::None) << detail;
        return x;
    }

    fs::path dir_;
};

Samples sine(double hz, double dbm0, std::size_t n) {
    Samples x(n);
    const double a = dsp::sineAmplitude(dbm0);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<std::int16_t>(
            std::lround(a * std::sin(2.0 * std::numbers::pi * hz * i / dsp::kSampleRate)));
    return x;
}

double levelDbm0(std::span<const std::int16_t> x) {
    double sq = 0;
    for (auto v : x)
        sq += static_cast<double>(v) * v;
    return dsp::meanSquareToDbm0(sq / static_cast<double>(x.size()));
}

// 16-bit samples are scaled by 32768 on the way in and back out, so a file at the line rate
// plays sample for sample, the extremes included.
TEST_F(LineAudio, SixteenBitAudioAtTheLineRateComesBackExactly) {
    Samples x = {-32768, 32767, 0, 1, -1, 12345, -23456, 32766, -32767};
    for (int i = 0; i < 1000; ++i)
        x.push_back(static_cast<std::int16_t>((i * 7919) % 65536 - 32768));
    SF_INFO info{};
    info.samplerate = dsp::kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path("exact.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_short(f, x.data(), static_cast<sf_count_t>(x.size()));
    sf_close(f);
    EXPECT_EQ(load(path("exact.wav")), x);
}

struct Format {
    const char* name;
    int rate;
    int channels;
    int format;
    bool firstChannelOnly; // the others silent: the mix is the mean, 6 dB down
};

class LineAudioFormats : public LineAudio, public ::testing::WithParamInterface<Format> {};

// Any rate and channel count becomes mono at the line rate, as long and as loud as it was.
TEST_P(LineAudioFormats, KeepLengthAndLevel) {
    const Format c = GetParam();
    // Two seconds of a 1 kHz tone at -10 dBm0, made at the file's own rate.
    std::vector<float> frames;
    const double a = dsp::sineAmplitude(-10) / 32768.0;
    for (int i = 0; i < 2 * c.rate; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            frames.push_back(
                ch == 0 || !c.firstChannelOnly
                    ? static_cast<float>(a * std::sin(2.0 * std::numbers::pi * 1000.0 * i / c.rate))
                    : 0.0f);
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = c.channels;
    info.format = c.format;
    SNDFILE* f = sf_open(path("tone").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, frames.data(), 2 * c.rate);
    sf_close(f);
    const std::size_t expected = dsp::samplesFromMs(2000);
    LineAudioReader reader;
    ASSERT_TRUE(reader.open(path("tone"))) << reader.detail();
    EXPECT_EQ(reader.fileRate(), c.rate);
    EXPECT_EQ(reader.fileChannels(), c.channels);
    const Samples x = load(path("tone"));
    EXPECT_NEAR(static_cast<double>(x.size()), static_cast<double>(expected), 0.01 * expected);
    // Away from the resampler's edges.
    const auto middle = std::span(x).subspan(x.size() / 4, x.size() / 2);
    EXPECT_NEAR(levelDbm0(middle), c.firstChannelOnly ? -10 - 6.02 : -10, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineAudioFormats,
    ::testing::Values(
        Format{"Wav8kMono", dsp::kSampleRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
        Format{"Wav11025Stereo", 11025, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
        Format{"Flac44100StereoOneSided", 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
        Format{"FloatWav48kSixChannels", 48000, 6, SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
        Format{"Au4kMono", 4000, 1, SF_FORMAT_AU | SF_FORMAT_PCM_24, false}),
    [](const auto& info) { return std::string(info.param.name); });

// However the samples are asked for, they are the same ones; a rewind gives them again.
// Telephone codecs that libsndfile will not seek in loop too.
TEST_F(LineAudio, BlockSizesAndRewindGiveTheSameSamples) {
    struct Kind {
        int rate, format;
        const char* ext;
    };
    for (const Kind k : {Kind{dsp::kSampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav"},
                         Kind{44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav"},
                         Kind{dsp::kSampleRate, SF_FORMAT_WAV | SF_FORMAT_GSM610, "wav"},
                         Kind{dsp::kSampleRate, SF_FORMAT_AU | SF_FORMAT_G721_32, "au"}}) {
        const int rate = k.rate;
        const Samples tone = sine(700, -15, dsp::samplesFromMs(1500));
        const std::string file =
            path("blocks" + std::to_string(rate) + "-" + std::to_string(k.format) + "." + k.ext);
        bina::sound_files::writeSound(file, tone, rate, 1, k.format);
        const Samples whole = load(file);
        ASSERT_FALSE(whole.empty());
        for (const std::size_t block : {std::size_t{1}, std::size_t{37}, std::size_t{4093}}) {
            LineAudioReader reader;
            ASSERT_TRUE(reader.open(file));
            Samples got, buf(block);
            // Half way, back to the start.
            while (got.size() < whole.size() / 2)
                got.insert(got.end(), buf.begin(), buf.begin() + reader.read(buf));
            ASSERT_TRUE(reader.rewind());
            got.clear();
            while (const std::size_t n = reader.read(buf)) {
                if (n < block) {
                    EXPECT_EQ(reader.read(buf), 0u) << "short only at the end";
                }
                got.insert(got.end(), buf.begin(), buf.begin() + n);
            }
            EXPECT_EQ(got, whole) << file << " in blocks of " << block;
        }
    }
}

// An AU header whose data offset says 0, inside the header itself: libsndfile's seek back to the
// start then lands elsewhere than its open did. A looping port must still play the same sound on
// every pass, whatever the block sizes.
TEST_F(LineAudio, AHeaderThatDoesNotAddUpPlaysTheSameAfterARewind) {
    const unsigned char au[] = {0x2e, 0x73, 0x6e, 0x64, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                0x18, 0x90, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x1f, 0x40,
                                0x00, 0x00, 0x00, 0x05, 0xa4, 0xbe, 0x1d, 0x13, 0x23, 0xb6,
                                0xac, 0xfa, 0x63, 0xa3, 0x00, 0x00, 0x62, 0xa0, 0x00, 0x01};
    std::ofstream(path("odd.au"), std::ios::binary)
        .write(reinterpret_cast<const char*>(au), sizeof au);
    LineAudioReader reader;
    ASSERT_TRUE(reader.open(path("odd.au"))) << reader.detail();
    auto pass = [&](std::size_t block) {
        Samples got, buf(block);
        while (const std::size_t n = reader.read(buf))
            got.insert(got.end(), buf.begin(), buf.begin() + n);
        return got;
    };
    const Samples first = pass(1);
    ASSERT_FALSE(first.empty());
    for (const std::size_t block : {std::size_t{3}, std::size_t{160}}) {
        ASSERT_TRUE(reader.rewind());
        EXPECT_EQ(pass(block), first) << "blocks of " << block;
    }
}

// Memory and time follow what is in the file: a header that claims hours gives what is there.
TEST_F(LineAudio, AHeaderThatClaimsHoursGivesWhatIsThere) {
    bina::sound_files::writeFlacClaiming(path("claims.flac"), 600'000'000);
    EXPECT_NEAR(static_cast<double>(load(path("claims.flac")).size()), 800.0, 80.0);
}

// Standard input, in a pipe: read as it comes, and it cannot be rewound.
TEST_F(LineAudio, APipeIsReadButNotRewound) {
    const Samples tone = sine(1000, -10, dsp::samplesFromMs(500));
    bina::sound_files::writeSound(path("pipe.wav"), tone, dsp::kSampleRate);
    std::ifstream in(path("pipe.wav"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_LT(bytes.size(), 65536u) << "must fit the pipe's buffer";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    LineAudioReader reader;
    ASSERT_TRUE(reader.openDescriptor(fds[0])) << reader.detail();
    Samples got(tone.size() + 100);
    got.resize(reader.read(got));
    EXPECT_EQ(got, load(path("pipe.wav")));
    EXPECT_FALSE(reader.rewind());
    ::close(fds[0]);
}

struct Unplayable {
    const char* name;
    void (*make)(const std::string& path);
    LineAudioError error;
};

class UnplayableFile : public LineAudio, public ::testing::WithParamInterface<Unplayable> {};

TEST_P(UnplayableFile, IsRefusedWithItsReason) {
    const std::string file =
        GetParam().name == std::string("CharacterDevice") ? "/dev/null" : path("file");
    GetParam().make(file);
    LineAudioReader reader;
    EXPECT_FALSE(reader.open(file));
    EXPECT_EQ(reader.error(), GetParam().error);
    EXPECT_FALSE(reader.isOpen());
    Samples buf(10);
    EXPECT_EQ(reader.read(buf), 0u);
    if (GetParam().error == LineAudioError::CannotOpen ||
        GetParam().error == LineAudioError::CannotConvert) {
        EXPECT_FALSE(reader.detail().empty());
    }
}

void writeRate(const std::string& path, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const Samples x(1000, 100);
    sf_writef_short(f, x.data(), static_cast<sf_count_t>(x.size()));
    sf_close(f);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnplayableFile,
    ::testing::Values(
        Unplayable{"Missing", [](const std::string&) {}, LineAudioError::CannotOpen},
        Unplayable{"NotSound", [](const std::string& p) { std::ofstream(p) << "not audio\n"; },
                   LineAudioError::CannotOpen},
        Unplayable{"Folder", [](const std::string& p) { fs::create_directory(p); },
                   LineAudioError::Directory},
        Unplayable{"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                   LineAudioError::NotRegularFile},
        Unplayable{"CharacterDevice", [](const std::string&) {}, LineAudioError::NotRegularFile},
        Unplayable{"HeaderWithoutSamples", bina::sound_files::writeEmptyWav,
                   LineAudioError::NoAudio},
        Unplayable{"RateTooLow", [](const std::string& p) { writeRate(p, 20); },
                   LineAudioError::CannotConvert},
        Unplayable{"RateTooHigh", [](const std::string& p) { writeRate(p, 4'000'000); },
                   LineAudioError::CannotConvert}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quirofone::audio
