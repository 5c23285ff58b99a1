#include "board_fixture.h"

#include "quirofone/board/recording_source.h"
#include "quirofone/dsp/caller_id_signal.h"

#include <sndfile.h>

namespace quirofone::board::testing {
namespace {

// A DTMF caller ID with a second of quiet before and after, at 8 kHz.
std::vector<std::int16_t> callerIdAudio(const char* number) {
    dsp::CallerIdSignalOptions options;
    options.leadMs = 1000;
    options.tailMs = 1000;
    return dsp::CallerIdSignal::render(number, "", {dsp::Signalling::Dtmf}, options);
}

// Writes the 8 kHz audio at `rate` (a multiple of 8000, each sample held) on `channels`.
void writeWav(const QString& path, const std::vector<std::int16_t>& audio, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<std::int16_t> frames;
    for (const auto s : audio)
        for (int i = 0; i < rate / 8000 * channels; ++i)
            frames.push_back(s);
    sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size() / channels));
    sf_close(f);
}

struct RateCase {
    int rate;
    int channels;
};

class RecordingRates : public BoardFixture, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RecordingRates, ARecordedCallerIdIsIdentifiedAtAnyRate) {
    const auto audio = callerIdAudio("4133334444");
    writeWav(QDir(folder.path()).filePath("chamada.wav"), audio, GetParam().rate,
             GetParam().channels);
    writeConfig("[board]\nports=1\n[port1]\nsource=recording\nfile=chamada.wav\n"
                "rings=2\nring_start=0.2\nring_on=300\nring_off=300\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    auto& source = dynamic_cast<RecordingSource&>(board->port(1)->source());
    // Resampled to 8 kHz: as long as the original, within the resampler's edges.
    EXPECT_NEAR(static_cast<double>(source.samples().size()), static_cast<double>(audio.size()),
                audio.size() * 0.01);
    monitor(1);
    runSeconds(audio.size() / 8000.0 + 1);
    ASSERT_EQ(eventsOf(BoardEvent::Kind::CallerId).size(), 1u);
    EXPECT_EQ(eventsOf(BoardEvent::Kind::CallerId)[0].text, "4133334444");
    EXPECT_EQ(eventsOf(BoardEvent::Kind::Ring).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Rates, RecordingRates,
                         ::testing::Values(RateCase{8000, 1}, RateCase{16000, 2},
                                           RateCase{48000, 1}));

TEST_F(BoardFixture, ALoopedRecordingPlaysAgain) {
    const auto audio = callerIdAudio("21987654321");
    writeWav(QDir(folder.path()).filePath("loop.wav"), audio, 8000, 1);
    writeConfig("[board]\nports=1\n[port1]\nsource=recording\nfile=loop.wav\nloop=true\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1);
    runSeconds(audio.size() / 8000.0 * 3 - 0.5);
    EXPECT_EQ(eventsOf(BoardEvent::Kind::CallerId).size(), 3u);
}

TEST_F(BoardFixture, ARecordingThatIsNotSoundIsASourceError) {
    QFile bad(QDir(folder.path()).filePath("ruido.wav"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("isto não é um arquivo de som");
    bad.close();
    writeConfig("[port2]\nsource=recording\nfile=ruido.wav\n");
    EXPECT_EQ(board->start(), ResultCode::SourceError);
    EXPECT_FALSE(board->running());
    const QString text = board->describe(toInt(ResultCode::SourceError));
    EXPECT_TRUE(text.contains(", linha 3: porta 2: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("ruido.wav"));
}

// A FLAC file of a tenth of a second whose header claims `frames` frames of eight channels.
void writeFlacClaiming(const QString& path, std::uint64_t frames) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 8;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const std::vector<std::int16_t> audio(4800 * 8, 1000);
    sf_writef_short(f, audio.data(), 4800);
    sf_close(f);
    // The stream information block follows "fLaC" and its 4-byte header; the total of frames
    // is its last 36 bits before the checksum, from the low half of byte 13.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("fLaC"));
    bytes[21] = static_cast<char>((bytes[21] & 0xF0) | ((frames >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = static_cast<char>(frames >> (24 - 8 * i));
    file.seek(0);
    file.write(bytes);
}

TEST_F(BoardFixture, ARecordingIsReadForWhatItHoldsNotWhatItsHeaderClaims) {
    const QString path = QDir(folder.path()).filePath("cabecalho.flac");
    writeConfig("[board]\nports=1\n[port1]\nsource=recording\nfile=cabecalho.flac\n");

    // Three and a half hours of eight channels: refused before anything is read.
    writeFlacClaiming(path, 600'000'000);
    SF_INFO claimed{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &claimed);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    ASSERT_EQ(claimed.frames, 600'000'000);
    EXPECT_EQ(board->start(), ResultCode::SourceError);
    EXPECT_TRUE(board->describe(toInt(ResultCode::SourceError)).contains("longa demais"));

    // Within the hour, it plays what is there.
    writeFlacClaiming(path, 48000 * 3000);
    ASSERT_EQ(board->start(), ResultCode::Ok);
    const auto& source = dynamic_cast<RecordingSource&>(board->port(1)->source());
    EXPECT_NEAR(static_cast<double>(source.samples().size()), 800.0, 80.0);
}

} // namespace
} // namespace quirofone::board::testing
