/*
 * Writes sound files, or things that are not sound, into the fixture's folder, names them in a
 * port's configuration and checks what the board makes of them. The file and the configuration
 * must both be in place before board->start(), which is where an unplayable recording is refused.
 * After that monitor() and runSeconds() play the line, and the events are counted. Where the
 * length of the audio matters, a second RecordingSource on the same file is read directly through
 * played(), apart from the board's own.
 */
#include "board_fixture.h"
#include "sound_files.h"

#include "quirofone/board/recording_source.h"
#include "quirofone/dsp/caller_id_message.h"
#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/sample_rate.h"

#include <sndfile.h>
#include <sys/stat.h>

namespace quirofone::board::testing {
namespace {

// encodeName gives the bytes the system uses for file names, which the C calls here (sf_open,
// mkdir, mkfifo) take.
std::string pathIn(const QTemporaryDir& folder, const char* name) {
    return QFile::encodeName(QDir(folder.path()).filePath(name)).toStdString();
}

// Samples a recording plays off hook before the far end leaves the line, up to `limit`.
std::size_t played(RecordingSource& source, std::size_t limit) {
    source.setOffHook(true);
    std::vector<std::int16_t> block(Port::kMaxBlock);
    std::size_t n = 0;
    LineState state;
    while (n < limit) {
        // The limit is looked at between reads, so the count can pass it by up to a block less one
        // sample. It also ends the loop for a source that never leaves the line.
        const std::size_t got = source.read(block, state);
        // Checked before adding, so a read that finds the far end gone counts for nothing.
        if (!state.connected)
            break;
        n += got;
    }
    return n;
}

// A DTMF caller ID with a second of quiet before and after, at 8 kHz.
std::vector<std::int16_t> callerIdAudio(const char* number) {
    dsp::CallerIdSignalOptions options;
    options.leadMs = 1000;
    options.tailMs = 1000;
    return dsp::CallerIdSignal::render(number, "", {dsp::Signalling::Dtmf}, options);
}

struct RateCase {
    int rate;
    int channels;
};

class RecordingRates : public BoardFixture, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RecordingRates, ARecordedCallerIdIsIdentifiedAtAnyRate) {
    const auto audio = callerIdAudio("4133334444");
    const std::string path = pathIn(folder, "chamada.wav");
    // The samples are at 8 kHz; the helper is told which rate and how many channels the file is to
    // have.
    bina::sound_files::writeSound(path, audio, GetParam().rate, GetParam().channels);
    writeConfig("[board]\nports=1\n[port1]\nsource=recording\nfile=chamada.wav\n"
                "rings=2\nring_start=0.2\nring_on=300\nring_off=300\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    // Resampled to 8 kHz: as long as the original, within the resampler's edges.
    RecordingSource probe({QString::fromStdString(path)});
    // open() returns something that tests true when it fails, so false is success.
    ASSERT_FALSE(probe.open());
    // Twice the length as the limit lets a recording that plays too long show up as a wrong count
    // instead of being cut to the right one.
    EXPECT_NEAR(static_cast<double>(played(probe, audio.size() * 2)),
                static_cast<double>(audio.size()), audio.size() * 0.01);
    monitor(1);
    // The extra second lets the end of the recording be reached and its events come out.
    runSeconds(static_cast<double>(audio.size()) / dsp::kSampleRate + 1);
    ASSERT_EQ(eventsOf(BoardEvent::Kind::CallerId).size(), 1u);
    EXPECT_EQ(eventsOf(BoardEvent::Kind::CallerId)[0].text, "4133334444");
    // The sound holds tones and quiet alone; the two rings come from rings=2 in the configuration.
    EXPECT_EQ(eventsOf(BoardEvent::Kind::Ring).size(), 2u);
}

// One case already at the line's rate, one that also needs two channels made into one, and one at
// six times the rate.
INSTANTIATE_TEST_SUITE_P(Rates, RecordingRates,
                         ::testing::Values(RateCase{dsp::kSampleRate, 1}, RateCase{16000, 2},
                                           RateCase{48000, 1}));

TEST_F(BoardFixture, ALoopedRecordingPlaysAgain) {
    const auto audio = callerIdAudio("21987654321");
    bina::sound_files::writeSound(pathIn(folder, "loop.wav"), audio, dsp::kSampleRate);
    writeConfig("[board]\nports=1\n[port1]\nsource=recording\nfile=loop.wav\nloop=true\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1);
    // Half a second short of three passes stops inside the third one's closing second of quiet:
    // its caller ID is complete and a fourth has not begun.
    runSeconds(static_cast<double>(audio.size()) / dsp::kSampleRate * 3 - 0.5);
    EXPECT_EQ(eventsOf(BoardEvent::Kind::CallerId).size(), 3u);
}

// A message-waiting indication is not a call: after a caller, the voice-mail lamp, and only the
// caller is reported.
TEST_F(BoardFixture, AMessageWaitingIndicationRaisesNoCallerId) {
    // Each signal brings its own quiet, so 1.5 seconds (1000 ms tail and 500 ms lead) separate one
    // message from the next.
    dsp::CallerIdSignalOptions options;
    options.leadMs = 500;
    options.tailMs = 1000;
    auto audio = dsp::CallerIdSignal::render(
        "16710", "16710", {dsp::Signalling::Bell202, dsp::MessageFormat::Mdmf}, options);
    for (const dsp::MessageFormat format : {dsp::MessageFormat::Mdmf, dsp::MessageFormat::Sdmf}) {
        dsp::MessageWaiting mw;
        // Covers both states: the MDMF message turns the lamp on, the SDMF one turns it off.
        mw.active = format == dsp::MessageFormat::Mdmf;
        // Differs from the caller's 16710, so an indication taken for a call would be told apart.
        mw.number = "16706";
        std::uint8_t message[dsp::kMaxMessageBytes];
        const std::size_t n = dsp::encodeMessageWaiting(mw, format, message);
        const auto waiting =
            dsp::CallerIdSignal::renderMessage({message, n}, dsp::Signalling::Bell202, options);
        audio.insert(audio.end(), waiting.begin(), waiting.end());
    }
    bina::sound_files::writeSound(pathIn(folder, "caixa-postal.wav"), audio, dsp::kSampleRate);
    writeConfig("[board]\nports=1\n[port1]\nsource=recording\nfile=caixa-postal.wav\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    // FSK detection has to be on, since all three signals are Bell 202.
    monitor(1, dsp::Signalling::Dtmf, true);
    runSeconds(static_cast<double>(audio.size()) / dsp::kSampleRate + 1);
    ASSERT_EQ(eventsOf(BoardEvent::Kind::CallerId).size(), 1u);
    EXPECT_EQ(eventsOf(BoardEvent::Kind::CallerId)[0].text, "16710");
    // Still the caller's name after both indications have played.
    EXPECT_EQ(board->callerName(1), "16710");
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

TEST_F(BoardFixture, ARecordingIsReadForWhatItHoldsNotWhatItsHeaderClaims) {
    // Three and a half hours of eight channels claimed, a tenth of a second there.
    const std::string path = pathIn(folder, "cabecalho.flac");
    bina::sound_files::writeFlacClaiming(path, 600'000'000);
    writeConfig("[board]\nports=1\n[port1]\nsource=recording\nfile=cabecalho.flac\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    RecordingSource probe({QString::fromStdString(path)});
    ASSERT_FALSE(probe.open());
    // A tenth of a second is 800 samples at 8 kHz, give or take 10%. The 60-second limit, 480,000
    // samples, keeps the loop short if the claimed length were played.
    EXPECT_NEAR(static_cast<double>(played(probe, dsp::samplesFromMs(60'000))), 800.0, 80.0);
}

// Read as it plays, a recording of any length starts at once and plays from its first sample;
// there is no limit to its length.
TEST_F(BoardFixture, ARecordingOfTwoHoursStartsAndPlays) {
    // Two hours in little room: 8-bit samples at 500 Hz, resampled to 8 kHz as they play.
    const std::string path = pathIn(folder, "longa.wav");
    // 500 one-byte samples a second for 7,200 seconds is about 3.6 MB; 16-bit samples at 8 kHz
    // would take about 115 MB.
    SF_INFO info{};
    info.samplerate = 500;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<std::int16_t> second(500);
    // Alternating signs make a 250 Hz tone, the highest that 500 Hz can hold.
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<std::int16_t>(i % 2 ? 8000 : -8000);
    for (int s = 0; s < 2 * 3600; ++s)
        sf_writef_short(f, second.data(), static_cast<sf_count_t>(second.size()));
    // Closing completes the header with the final length, so it must come before the board opens
    // the file.
    sf_close(f);

    writeConfig("[board]\nports=1\n[port1]\nsource=recording\nfile=longa.wav\n");
    ASSERT_EQ(board->start(), ResultCode::Ok) << board->describe(6).toStdString();
    RecordingSource probe({QString::fromStdString(path)});
    ASSERT_FALSE(probe.open());
    const std::size_t tenSeconds = dsp::samplesFromMs(10'000);
    // Ten seconds are 80,000 samples, made from the first 5,000 in the file. The equality also
    // needs the reads to add up to exactly that number.
    EXPECT_EQ(played(probe, tenSeconds), tenSeconds);
}

// What cannot be played is refused at the start, with code 6 and what is wrong with it; a FIFO
// is refused before anything waits on it for a writer.
struct Unplayable {
    const char* name;
    // Puts the unplayable thing at the path, or nothing for the missing file. As a plain function
    // pointer it takes lambdas that capture nothing.
    void (*make)(const std::string& path);
    // A part of the error text that tells this reason from the others.
    const char* says;
};

class UnplayableRecording : public BoardFixture,
                            public ::testing::WithParamInterface<Unplayable> {};

TEST_P(UnplayableRecording, IsASourceErrorThatSaysWhy) {
    const std::string path = pathIn(folder, "gravacao");
    // An ASSERT that fails in here returns from make() alone: the test is marked failed but still
    // goes on to start the board.
    GetParam().make(path);
    writeConfig("[board]\nports=1\n[port1]\nsource=recording\nfile=gravacao\n");
    EXPECT_EQ(board->start(), ResultCode::SourceError);
    EXPECT_FALSE(board->running());
    const QString text = board->describe(toInt(ResultCode::SourceError));
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().says))) << text.toStdString();
    EXPECT_TRUE(text.contains("gravacao")) << text.toStdString();
}

// The last argument names each case after its name field, which must therefore be unique and hold
// no spaces.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnplayableRecording,
    ::testing::Values(
        Unplayable{"Folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
                   "é uma pasta"},
        Unplayable{"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                   "não é um arquivo comum"},
        Unplayable{"HeaderWithoutSamples", bina::sound_files::writeEmptyWav, "não tem áudio"},
        Unplayable{"Missing", [](const std::string&) {}, "não foi possível abrir"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quirofone::board::testing
