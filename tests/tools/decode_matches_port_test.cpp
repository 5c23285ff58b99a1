// bina-decode reads a file as a port hears it: the tool and a port playing the file as a
// recording, both with the same receiver settings, report the same events in the same order.

#include "tools/decode.h"

#include "sound_files.h"

#include "quirofone/board/board.h"
#include "quirofone/board/manual_clock.h"
#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/noise_generator.h"
#include "quirofone/dsp/sample_rate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

namespace {

using namespace quirofone;

// A line with a DTMF and a Bell 202 caller ID over noise, then quiet.
std::vector<std::int16_t> line() {
    // The same margins surround both calls, so 1500 ms of tail and 1000 ms of lead put 2500 ms of
    // quiet between them, well over the 300 ms that the port is set to need for silence.
    dsp::CallerIdSignalOptions o;
    o.leadMs = 1000;
    o.tailMs = 1500;
    std::vector<std::int16_t> x =
        dsp::CallerIdSignal::render("1133334444", "", {dsp::Signalling::Dtmf}, o);
    const auto fsk = dsp::CallerIdSignal::render(
        "2155556666", "ANA LIMA", {dsp::Signalling::Bell202, dsp::MessageFormat::Mdmf}, o);
    x.insert(x.end(), fsk.begin(), fsk.end());
    // Noise is added after the two calls are joined, so that it also runs through the quiet parts.
    dsp::NoiseGenerator(-55, 3).add(x);
    return x;
}

// Events as "kind value", from the tool's text lines ("<time> <kind> ...").
std::vector<std::string> toolEvents(const std::string& out) {
    // The time is read but dropped, so events are compared by kind, value and order only.
    std::vector<std::string> events;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        std::istringstream fields(l);
        std::string time, kind, value;
        fields >> time >> kind;
        if (kind == "digit") {
            fields >> value;
        } else if (kind == "caller-id") {
            // The offsets skip the labels themselves: " number=" has 8 characters and " name=\""
            // has 7. The number ends at the next space, the name at its closing quote, since a
            // name may hold spaces: number=2155556666 name="ANA LIMA" gives 2155556666 'ANA LIMA'.
            const auto number = l.find(" number=") + 8;
            const auto name = l.find(" name=\"") + 7;
            value = l.substr(number, l.find(' ', number) - number) + " '" +
                    l.substr(name, l.find('"', name) - name) + "'";
        }
        // A kind without a value keeps the space after it, as in "silence-on "; boardEvent spells
        // it the same way.
        events.push_back(kind + " " + value);
    }
    return events;
}

// Puts a port's event in the words of toolEvents, so that the two lists can be compared as plain
// strings.
std::string boardEvent(const board::BoardEvent& e) {
    switch (e.kind) {
    case board::BoardEvent::Kind::Digit:
        return "digit " + std::string(1, static_cast<char>(e.value));
    case board::BoardEvent::Kind::CallerId:
        // A port names an unnamed caller " ".
        return "caller-id " + e.text.toStdString() + " '" +
               (e.name == " " ? std::string() : e.name.toStdString()) + "'";
    case board::BoardEvent::Kind::Silence:
        return e.value ? "silence-on " : "silence-off ";
    default:
        // toolEvents always writes a space after the kind, so "other" matches nothing and an
        // unexpected port event fails the comparison.
        return "other";
    }
}

TEST(DecodeMatchesPort, TheToolAndARecordingPortReportTheSameEvents) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // At 44.1 kHz on the left of two channels, so that mixing and resampling both count.
    const auto audio = line();
    const std::string path =
        QFile::encodeName(QDir(folder.path()).filePath("linha.flac")).toStdString();
    bina::sound_files::writeSound(path, audio, 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true);

    std::ostringstream toolOut, toolErr;
    ASSERT_EQ(bina::tools::run({path}, toolOut, toolErr), 0) << toolErr.str();
    const auto fromTool = toolEvents(toolOut.str());

    QFile ini(QDir(folder.path()).filePath("quirofone.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[board]\nports=1\n[port1]\nsource=recording\nfile=linha.flac\n");
    // Closing flushes the text to disk before the board is pointed at the folder.
    ini.close();
    auto clock = std::make_shared<board::ManualClock>();
    auto b = board::Board::create(clock);
    b->setConfigPath(folder.path());
    std::vector<std::string> fromPort;
    // The handler is in place before the board starts, so that no event is missed.
    b->setEventHandler([&](const board::BoardEvent& e) { fromPort.push_back(boardEvent(e)); });
    ASSERT_EQ(b->start(), board::ResultCode::Ok);
    // The tool's settings, which are the receiver's own defaults with FSK on.
    board::IdleSettings idle;
    idle.interDigitTimeoutMs = 500;
    idle.silenceOnMs = 300;
    idle.silenceOffMs = 20;
    ASSERT_EQ(b->setIdleSettings(1, idle), board::ResultCode::Ok);
    ASSERT_EQ(b->setFskDetection(1, 1, 0), board::ResultCode::Ok);
    ASSERT_EQ(b->idleStart(1), board::ResultCode::Ok);
    // Equal settings are asserted first; otherwise a difference in the events could come from the
    // set-up and not from the decoding.
    const dsp::CallerIdReceiverSettings tool;
    const auto& port = b->port(1)->receiverSettings();
    ASSERT_EQ(port.twist1Db, tool.twist1Db);
    ASSERT_EQ(port.marginDb, tool.marginDb);
    ASSERT_EQ(port.silenceThresholdDbm0, tool.silenceThresholdDbm0);
    ASSERT_EQ(port.interDigitTimeoutMs, tool.interDigitTimeoutMs);
    ASSERT_EQ(port.silenceOnMs, tool.silenceOnMs);
    ASSERT_TRUE(port.fskEnabled);
    // Samples divided by samples per millisecond give the length in ms: at 8 kHz, 8000 samples are
    // 1000 ms. Another 2000 ms carry the port past the end of the recording.
    clock->advance(static_cast<std::int64_t>(audio.size() / dsp::samplesFromMs(1)) + 2000);

    EXPECT_EQ(fromPort, fromTool);
    // The lists above would also agree if both sides heard nothing, so the content is checked as
    // well.
    const std::vector<std::string> ids = {"caller-id 1133334444 ''",
                                          "caller-id 2155556666 'ANA LIMA'"};
    std::vector<std::string> found;
    std::copy_if(fromTool.begin(), fromTool.end(), std::back_inserter(found),
                 [](const std::string& e) { return e.starts_with("caller-id"); });
    EXPECT_EQ(found, ids);
    // The DTMF call sends 12 digits: the ten of the number and two that frame it, one of them the
    // 'A'. The FSK call adds none.
    EXPECT_EQ(std::count(fromTool.begin(), fromTool.end(), "digit A"), 1);
    EXPECT_EQ(std::count_if(fromTool.begin(), fromTool.end(),
                            [](const std::string& e) { return e.starts_with("digit"); }),
              12);
    EXPECT_GE(std::count(fromTool.begin(), fromTool.end(), "silence-on "), 2);
}

} // namespace
