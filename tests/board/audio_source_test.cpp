// An audio port recording a real sound server: a private PulseAudio with a null sink, into which
// the test plays caller-ID audio made by our generators, which the port decodes live from the
// sink's monitor. Killed mid-call, the server is reported lost and nothing is invented; started
// again, it is recorded again by itself and the next call is decoded.
//
// These tests run in real time: a sound server plays as fast as the clock on the wall.

#include "captured_warnings.h"
#include "pulse_server.h"
#include "scoped_environment.h"

#include "quirofone/board/board.h"
#include "quirofone/board/real_clock.h"

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/level.h"
#include "quirofone/dsp/sample_rate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quirofone::board {
namespace {

using bina::testing::PulseServer;
using Audio = std::vector<std::int16_t>;

class AudioPort : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        board->setConfigPath(folder.path());
        board->setEventHandler([this](const BoardEvent& e) { events.push_back(e); });
    }

    ResultCode start(const QString& keys, bool fsk = true) {
        QFile f(QDir(folder.path()).filePath("quirofone.ini"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[board]\nports=1\n[port1]\nsource=audio\n%1").arg(keys).toUtf8());
        f.close();
        const ResultCode code = board->start();
        if (code != ResultCode::Ok)
            return code;
        EXPECT_EQ(board->setFskDetection(1, fsk ? 1 : 0, 0), ResultCode::Ok);
        EXPECT_EQ(board->idleStart(1), ResultCode::Ok);
        return code;
    }
    QString device() const {
        return QStringLiteral("device=%1\n").arg(QString::fromLatin1(PulseServer::kSource));
    }

    std::vector<BoardEvent> of(BoardEvent::Kind kind) const {
        std::vector<BoardEvent> out;
        for (const auto& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    // Runs the event loop until `count` events of `kind` came, at most `ms`.
    bool waitFor(BoardEvent::Kind kind, std::size_t count, int ms) {
        return QTest::qWaitFor([&] { return of(kind).size() >= count; }, ms);
    }
    // Plays `audio`, running the event loop until it has been played.
    void play(const Audio& audio) {
        auto player = server.play(audio);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player->state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(player->exitCode(), 0) << player->readAll().toStdString();
    }

    static Audio call(const char* number, const char* name, dsp::SignalKind kind) {
        dsp::CallerIdSignalOptions options;
        options.leadMs = 300;
        options.tailMs = 300;
        return dsp::CallerIdSignal::render(number, name, kind, options);
    }
    // 25 Hz ringing at 0 dBm0, as a coupler passes it on.
    static void ring(Audio& audio, int onMs, int offMs) {
        const double a = dsp::sineAmplitude(0.0);
        for (std::size_t i = 0; i < dsp::samplesFromMs(onMs); ++i)
            audio.push_back(static_cast<std::int16_t>(
                std::lround(a * std::sin(2.0 * std::numbers::pi * 25.0 * static_cast<double>(i) /
                                         dsp::kSampleRate))));
        audio.resize(audio.size() + dsp::samplesFromMs(offMs));
    }

    QTemporaryDir folder;
    PulseServer server{folder.path()};
    std::shared_ptr<Board> board = Board::create(std::make_shared<RealClock>());
    std::vector<BoardEvent> events;
};

struct CallCase {
    const char* what;
    dsp::SignalKind kind;
    const char* number;
    const char* name; // as the window reports it: " " for none
};

class AudioCalls : public AudioPort, public ::testing::WithParamInterface<CallCase> {};

TEST_P(AudioCalls, AreDecodedLiveFromTheSinksMonitor) {
    const auto& c = GetParam();
    ASSERT_EQ(start(device() + "rings=none\n"), ResultCode::Ok)
        << board->describe(toInt(ResultCode::SourceError)).toStdString();
    play(call(c.number, c.name[0] == ' ' ? "" : c.name, c.kind));
    ASSERT_TRUE(waitFor(BoardEvent::Kind::CallerId, 1, 5000));
    const auto ids = of(BoardEvent::Kind::CallerId);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].text, c.number);
    EXPECT_EQ(ids[0].name, c.name);
    EXPECT_TRUE(of(BoardEvent::Kind::Ring).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Signallings, AudioCalls,
    ::testing::Values(
        CallCase{"DtmfBeforeAnyRing", {dsp::Signalling::Dtmf}, "11987654321", " "},
        CallCase{"Bell202WithAName",
                 {dsp::Signalling::Bell202, dsp::MessageFormat::Mdmf},
                 "2125554321",
                 "MARIA DA SILVA"},
        CallCase{"V23", {dsp::Signalling::V23, dsp::MessageFormat::Mdmf}, "4133334444", "JOSE"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(AudioPort, DefaultIsTheServersDefaultSourceWhenAServerAnswers) {
    // An ALSA with no PCM at all, so that only the server can be heard (the machine's ALSA
    // default may lead to the server too).
    const QString noAlsa = QDir(folder.path()).filePath("asound.conf");
    QFile(noAlsa).open(QIODevice::WriteOnly);
    const bina::testing::ScopedEnvironment alsa("ALSA_CONFIG_PATH", QFile::encodeName(noAlsa));
    ASSERT_EQ(start("device=default\nrings=none\n"), ResultCode::Ok)
        << board->describe(toInt(ResultCode::SourceError)).toStdString();
    play(call("11987654321", "", {dsp::Signalling::Dtmf}));
    ASSERT_TRUE(waitFor(BoardEvent::Kind::CallerId, 1, 5000));
    EXPECT_EQ(of(BoardEvent::Kind::CallerId)[0].text, "11987654321");
}

TEST_F(AudioPort, RingsAreTheStrongBurstsInTheAudio) {
    ASSERT_EQ(start(device() + "gain=0\n"), ResultCode::Ok);
    Audio audio = call("11987654321", "", {dsp::Signalling::Dtmf});
    ring(audio, 1000, 1500);
    ring(audio, 1000, 500);
    play(audio);
    ASSERT_TRUE(waitFor(BoardEvent::Kind::Ring, 2, 3000));
    ASSERT_EQ(of(BoardEvent::Kind::CallerId).size(), 1u);
    EXPECT_EQ(of(BoardEvent::Kind::Ring).size(), 2u);
    // The caller ID came first, as Brazilian exchanges send it.
    const auto first = [&](BoardEvent::Kind kind) {
        return std::find_if(events.begin(), events.end(),
                            [kind](const BoardEvent& e) { return e.kind == kind; });
    };
    EXPECT_LT(first(BoardEvent::Kind::CallerId), first(BoardEvent::Kind::Ring));
}

TEST_F(AudioPort, AServerKilledMidCallIsLostInventsNothingAndIsRecordedAgainWhenItIsBack) {
    bina::testing::CapturedWarnings warnings;
    ASSERT_EQ(start(device()), ResultCode::Ok);
    auto player =
        server.play(call("4133334444", "JOSE", {dsp::Signalling::V23, dsp::MessageFormat::Mdmf}));
    QTest::qWait(500); // the message is on its way
    server.kill();
    ASSERT_TRUE(waitFor(BoardEvent::Kind::LineOff, 1, 3000));
    player->waitForFinished(5000);
    QTest::qWait(1500); // tried again while it is away
    EXPECT_TRUE(of(BoardEvent::Kind::CallerId).empty());
    EXPECT_TRUE(of(BoardEvent::Kind::LineReady).empty());

    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ASSERT_TRUE(waitFor(BoardEvent::Kind::LineReady, 1, 5000));
    play(call("11987654321", "", {dsp::Signalling::Dtmf}));
    ASSERT_TRUE(waitFor(BoardEvent::Kind::CallerId, 1, 5000));
    const auto ids = of(BoardEvent::Kind::CallerId);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].text, "11987654321");
    EXPECT_EQ(of(BoardEvent::Kind::LineOff).size(), 1u);
    // Told once each on standard error, with the server's reason, however often it was tried.
    ASSERT_EQ(warnings.lines().size(), 2) << warnings.lines().join('\n').toStdString();
    EXPECT_TRUE(warnings.lines()[0].startsWith("porta 1: dispositivo de áudio 'linha.monitor' "
                                               "perdido ("));
    EXPECT_TRUE(warnings.lines()[0].endsWith("); nova tentativa a cada segundo"));
    EXPECT_EQ(warnings.lines()[1],
              "porta 1: dispositivo de áudio 'linha.monitor' gravando de novo");
}

TEST_F(AudioPort, ASourceTheServerDoesNotHaveFailsTheStartNamingIt) {
    EXPECT_EQ(start("device=nenhuma\n"), ResultCode::SourceError);
    const QString text = board->describe(toInt(ResultCode::SourceError));
    EXPECT_TRUE(text.contains(", linha 5: porta 1: não foi possível capturar o áudio de 'nenhuma'"))
        << text.toStdString();
    server.kill();
    EXPECT_EQ(start(device()), ResultCode::SourceError);
    EXPECT_TRUE(board->describe(toInt(ResultCode::SourceError)).contains("'linha.monitor'"));
}

} // namespace
} // namespace quirofone::board
