// An audio port recording ALSA PCMs with no sound card and no sound server, from a private ALSA
// configuration: ALSA's file plugin (a PCM with no clock of its own, taken at its rate by the
// board's clock) and a test PCM that can be unplugged and overrun. DTMF caller ID is decoded
// before any ring; a PCM that does not open fails the start naming it; a device unplugged
// mid-call invents nothing, is told once on standard error, and records again by itself; an
// overrun loses no device.

#include "alsa_test_config.h"
#include "board_fixture.h"
#include "captured_warnings.h"

#include "quirofone/board/audio_capture.h"
#include "quirofone/board/real_clock.h"

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/sample_rate.h"

#include <QTest>

namespace quirofone::board::testing {
namespace {

using bina::testing::AlsaTestConfig;
using bina::testing::CapturedWarnings;
using Audio = std::vector<std::int16_t>;
using Kind = AlsaTestConfig::Kind;

// A Brazilian DTMF caller ID (A…C), then `silenceMs` of quiet line.
Audio call(const char* number, int silenceMs = 3000) {
    dsp::CallerIdSignalOptions options;
    options.leadMs = 300;
    options.tailMs = 300;
    Audio audio = dsp::CallerIdSignal::render(number, "", {dsp::Signalling::Dtmf}, options);
    // resize() fills with zeros, so this adds digital silence after the 300 ms tail: three more
    // seconds of it by default.
    audio.resize(audio.size() + dsp::samplesFromMs(silenceMs));
    return audio;
}

class AlsaPort : public BoardFixture {
protected:
    // Writes a one-port configuration, starts the board with it and, only if that worked, monitors
    // port 1. The device= key falls on the sixth line of the file, which the start-fault messages
    // quote as "linha 6"; a key added above it shifts that number.
    ResultCode start(const QString& device) {
        writeConfig(QStringLiteral("[board]\nports=1\n[port1]\nsource=audio\nrings=none\n"
                                   "device=%1\n")
                        .arg(device)
                        .toUtf8());
        const ResultCode code = board->start();
        if (code == ResultCode::Ok)
            monitor(1);
        return code;
    }
    // Caller IDs in the order they came. Tests compare the whole list, so a number decoded twice,
    // or an invented one, fails as surely as a missing one.
    std::vector<std::string> numbers() const {
        std::vector<std::string> out;
        for (const auto& e : eventsOf(BoardEvent::Kind::CallerId))
            out.push_back(e.text.toStdString());
        return out;
    }
    using Numbers = std::vector<std::string>;
};

struct DeviceCase {
    const char* what;
    const char* device;
    Kind kind;
};

class AlsaDevices : public AlsaPort, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(AlsaDevices, DtmfBeforeAnyRingIsDecoded) {
    const auto& c = GetParam();
    // Each case records the same PCM, "linha"; the one whose device is "default" must reach it
    // through ALSA's default, as no sound server answers.
    AlsaTestConfig alsa(folder.path(), {{"linha", c.kind, true}});
    alsa.play("linha", call("11987654321"));
    ASSERT_EQ(start(QString::fromLatin1(c.device)), ResultCode::Ok)
        << board->describe(toInt(ResultCode::SourceError)).toStdString();
    runSeconds(5);
    EXPECT_EQ(numbers(), Numbers{"11987654321"});
    EXPECT_TRUE(eventsOf(BoardEvent::Kind::Ring).empty());
    EXPECT_TRUE(eventsOf(BoardEvent::Kind::LineOff).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pcms, AlsaDevices,
    ::testing::Values(DeviceCase{"FilePluginNamedWithAlsa", "alsa:linha", Kind::File},
                      DeviceCase{"TestLine", "alsa:linha", Kind::TestLine},
                      DeviceCase{"DefaultWithNoSoundServer", "default", Kind::File}),
    [](const auto& info) { return std::string(info.param.what); });

struct StartFaultCase {
    const char* what;
    const char* device;
    bool unplugged;
    const char* said;
};

class AlsaStartFaults : public AlsaPort, public ::testing::WithParamInterface<StartFaultCase> {};

// The only PCM configured is "tomada", so "nenhum" and "default" are unknown to ALSA. For
// "default" the message carries two reasons, the server's refusal and then ALSA's.
TEST_P(AlsaStartFaults, FailTheStartNamingTheDevice) {
    const auto& c = GetParam();
    AlsaTestConfig alsa(folder.path(), {{"tomada", Kind::TestLine}});
    if (c.unplugged)
        alsa.unplug("tomada");
    EXPECT_EQ(start(QString::fromLatin1(c.device)), ResultCode::SourceError);
    const QString text = board->describe(toInt(ResultCode::SourceError));
    // For the unplugged case the text sought is ", linha 6: porta 1: não foi possível capturar o
    // áudio de 'alsa:tomada': No such device". The reasons may hold accented letters, hence
    // fromUtf8 for them.
    EXPECT_TRUE(text.contains(
        QStringLiteral(", linha 6: porta 1: não foi possível capturar o áudio de '%1': %2")
            .arg(QString::fromLatin1(c.device), QString::fromUtf8(c.said))))
        << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, AlsaStartFaults,
    ::testing::Values(StartFaultCase{"NoSuchPcm", "alsa:nenhum", false, "Unknown PCM nenhum"},
                      StartFaultCase{"Unplugged", "alsa:tomada", true, "No such device"},
                      StartFaultCase{
                          "DefaultWithNeitherServerNorAlsaDefault", "default", false,
                          "nenhum servidor de som respondeu (Connection refused), e o PCM padrão "
                          "do ALSA falhou: Unknown PCM default"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(AlsaPort, AnUnpluggedDeviceInventsNothingIsToldOnceAndRecordsAgainByItself) {
    AlsaTestConfig alsa(folder.path(), {{"tomada", Kind::TestLine}});
    alsa.play("tomada", call("4133334444"));
    CapturedWarnings warnings;
    ASSERT_EQ(start("alsa:tomada"), ResultCode::Ok);
    runSeconds(0.8); // the caller ID has begun
    // The 300 ms lead ended about half a second ago, so the cut falls inside the signal.
    alsa.unplug("tomada");
    runSeconds(3.5); // tried again every second while it is away
    // The 3.5 s away leave room for about three failed tries, yet one LineOff is expected: the
    // loss is reported once, not at each try. The number cut short must not come out, even in
    // part.
    EXPECT_EQ(eventsOf(BoardEvent::Kind::LineOff).size(), 1u);
    EXPECT_TRUE(eventsOf(BoardEvent::Kind::LineReady).empty());
    EXPECT_TRUE(numbers().empty());

    alsa.play("tomada", call("11987654321"));
    alsa.plugIn("tomada");
    // Just over the one-second interval between tries, so one of them must fall within it and find
    // the device back.
    runSeconds(1.1);
    EXPECT_EQ(eventsOf(BoardEvent::Kind::LineReady).size(), 1u);
    runSeconds(4);
    EXPECT_EQ(numbers(), Numbers{"11987654321"});
    EXPECT_EQ(eventsOf(BoardEvent::Kind::LineOff).size(), 1u);
    EXPECT_EQ(warnings.lines(),
              QStringList({"porta 1: dispositivo de áudio 'alsa:tomada' perdido (No such device); "
                           "nova tentativa a cada segundo",
                           "porta 1: dispositivo de áudio 'alsa:tomada' gravando de novo"}));
}

TEST_F(AlsaPort, AnOverrunLosesNoDevice) {
    AlsaTestConfig alsa(folder.path(), {{"tomada", Kind::TestLine}});
    // One second of zeros goes ahead of the call, whose own lead is 300 ms, so the signal begins
    // at about 1.3 s. The overrun asked for at 0.3 s then costs only silence, and the number can
    // still be decoded whole.
    Audio audio(dsp::samplesFromMs(1000));
    const Audio id = call("11987654321");
    audio.insert(audio.end(), id.begin(), id.end());
    alsa.play("tomada", audio);
    CapturedWarnings warnings;
    ASSERT_EQ(start("alsa:tomada"), ResultCode::Ok);
    runSeconds(0.3);
    alsa.overrun("tomada");
    runSeconds(5);
    // Shows that the overrun really happened; without this, the other checks could pass with
    // nothing tried.
    EXPECT_TRUE(alsa.overran("tomada"));
    EXPECT_EQ(numbers(), Numbers{"11987654321"});
    EXPECT_TRUE(eventsOf(BoardEvent::Kind::LineOff).empty());
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join('\n').toStdString();
}

// A PCM with a clock of its own, in real time: read as it fills, never ahead of it.
TEST(AlsaClockedPort, DecodesInRealTime) {
    QTemporaryDir folder;
    AlsaTestConfig alsa(folder.path(), {{"placa", Kind::ClockedTestLine}});
    alsa.play("placa", call("2125554321"));
    QFile f(QDir(folder.path()).filePath("quirofone.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[board]\nports=1\n[port1]\nsource=audio\nrings=none\ndevice=alsa:placa\n");
    f.close();
    // This PCM fills in wall-clock time, so the board gets a RealClock and the test waits on the
    // event loop instead of calling runSeconds().
    auto board = Board::create(std::make_shared<RealClock>());
    board->setConfigPath(folder.path());
    std::vector<BoardEvent> events;
    board->setEventHandler([&](const BoardEvent& e) { events.push_back(e); });
    ASSERT_EQ(board->start(), ResultCode::Ok)
        << board->describe(toInt(ResultCode::SourceError)).toStdString();
    ASSERT_EQ(board->idleStart(1), ResultCode::Ok);
    // Searches afresh at each call: events grows while the loop runs, and an iterator kept from
    // before a push_back may no longer be valid.
    const auto callerId = [&] {
        return std::find_if(events.begin(), events.end(), [](const BoardEvent& e) {
            return e.kind == BoardEvent::Kind::CallerId;
        });
    };
    // Returns as soon as the caller ID comes, within 5 seconds; the assertion also keeps the next
    // line from reading through end().
    ASSERT_TRUE(QTest::qWaitFor([&] { return callerId() != events.end(); }, 5000));
    EXPECT_EQ(callerId()->text, "2125554321");
}

struct ChoiceCase {
    const char* device;
    CaptureChoice::Backend backend;
    const char* name;
};

TEST(AudioCaptureChoice, AlsaIsNamedWithAlsaOrAColonAndDefaultTriesTheServerFirst) {
    using B = CaptureChoice::Backend;
    // The prefix "alsa:" is dropped once and the rest kept whole: "alsa:hw:1,0" gives "hw:1,0",
    // the same as the bare name. The "alsa_input" name has no colon, so it is a server source
    // despite its start. "sysdefault" goes to ALSA with neither mark, and "alsa:default" skips the
    // server that plain "default" tries first.
    const ChoiceCase cases[] = {
        {"default", B::SoundServerElseAlsa, "default"},
        {"linha.monitor", B::SoundServer, "linha.monitor"},
        {"alsa_input.usb-0d8c_USB_Audio-00.analog-mono", B::SoundServer,
         "alsa_input.usb-0d8c_USB_Audio-00.analog-mono"},
        {"alsa:linha", B::Alsa, "linha"},
        {"alsa:default", B::Alsa, "default"},
        {"alsa:hw:1,0", B::Alsa, "hw:1,0"},
        {"hw:1,0", B::Alsa, "hw:1,0"},
        {"plughw:CARD=USB,DEV=0", B::Alsa, "plughw:CARD=USB,DEV=0"},
        {"sysdefault", B::Alsa, "sysdefault"},
    };
    for (const auto& c : cases) {
        const CaptureChoice choice = chooseCapture(QString::fromLatin1(c.device));
        EXPECT_EQ(choice.backend, c.backend) << c.device;
        EXPECT_EQ(choice.name, QString::fromLatin1(c.name)) << c.device;
    }
}

} // namespace
} // namespace quirofone::board::testing
