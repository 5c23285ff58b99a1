// How many monitoring ports the board keeps up with in real time on one core.
//
// Each iteration runs 10 s of board time on a manual clock through N ports, each with its own
// simulated exchange placing calls (default rotation of DTMF, MF, Bell 202 and V.23, noise on),
// and each port's receiver listening with everything on (tone detection, FSK, silence, rings).
// The exchanges' own audio generation is included: that is what a port costs the board.
//
// realtime_ports = port-seconds of audio processed per CPU second, i.e. the number of such ports
// one core sustains in real time.
//
// BM_RecordingStart times a start of four ports playing a 48 kHz stereo recording of 1 or 10
// minutes: it should not grow with the length. BM_RecordingPorts is what such ports cost while
// they play (read, mixed and resampled as they go) and are decoded.

#include "quirofone/board/board.h"
#include "quirofone/board/manual_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace quirofone::board;

constexpr double kSecondsPerIteration = 10.0;

bool writeConfig(const QTemporaryDir& folder, const QString& text) {
    QFile ini(QDir(folder.path()).filePath("quirofone.ini"));
    return ini.open(QIODevice::WriteOnly) && ini.write(text.toUtf8()) == text.toUtf8().size();
}

// A 48 kHz stereo WAV of a quiet tone, `minutes` long, in `folder`.
bool writeRecording(const QTemporaryDir& folder, int minutes) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f =
        sf_open(QFile::encodeName(QDir(folder.path()).filePath("gravacao.wav")).constData(),
                SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<std::int16_t> second(2 * 48000);
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<std::int16_t>(
            1000 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i / 2) / 48000));
    for (int s = 0; s < 60 * minutes; ++s)
        sf_writef_short(f, second.data(), 48000);
    sf_close(f);
    return true;
}

QString recordingPorts(int ports) {
    QString text = QStringLiteral("[board]\nports=%1\n").arg(ports);
    for (int p = 1; p <= ports; ++p)
        text += QStringLiteral("[port%1]\nsource=recording\nfile=gravacao.wav\nloop=true\n").arg(p);
    return text;
}

void runBoard(benchmark::State& state, bool monitoring, bool recordings = false) {
    const int ports = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    if (!writeConfig(folder, recordings ? recordingPorts(ports)
                                        : QStringLiteral("[board]\nports=%1\n").arg(ports)) ||
        (recordings && !writeRecording(folder, 1))) {
        state.SkipWithError("no configuration folder");
        return;
    }

    auto clock = std::make_shared<ManualClock>();
    auto board = Board::create(clock);
    board->setConfigPath(folder.path());
    std::int64_t events = 0;
    board->setEventHandler([&events](const BoardEvent&) { ++events; });
    if (board->start() != ResultCode::Ok) {
        state.SkipWithError("the board did not start");
        return;
    }
    if (monitoring)
        for (int p = 1; p <= ports; ++p) {
            board->setFskDetection(p, 1, 0);
            board->idleStart(p);
        }
    for (auto _ : state)
        clock->advance(static_cast<std::int64_t>(kSecondsPerIteration * 1000));

    const double portSeconds =
        ports * kSecondsPerIteration * static_cast<double>(state.iterations());
    state.counters["realtime_ports"] = benchmark::Counter(portSeconds, benchmark::Counter::kIsRate);
    state.counters["events"] = static_cast<double>(events);
}

void BM_MonitoringPorts(benchmark::State& state) {
    runBoard(state, true);
}
BENCHMARK(BM_MonitoringPorts)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// The same lines with nobody listening: what the sources alone cost.
void BM_IdlePorts(benchmark::State& state) {
    runBoard(state, false);
}
BENCHMARK(BM_IdlePorts)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_RecordingPorts(benchmark::State& state) {
    runBoard(state, true, true);
}
BENCHMARK(BM_RecordingPorts)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_RecordingStart(benchmark::State& state) {
    QTemporaryDir folder;
    if (!writeConfig(folder, recordingPorts(4)) ||
        !writeRecording(folder, static_cast<int>(state.range(0)))) {
        state.SkipWithError("no recording");
        return;
    }
    auto board = Board::create(std::make_shared<ManualClock>());
    board->setConfigPath(folder.path());
    for (auto _ : state) {
        if (board->start() != ResultCode::Ok) {
            state.SkipWithError("the board did not start");
            return;
        }
        board->shutdown();
    }
}
BENCHMARK(BM_RecordingStart)->ArgName("minutes")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
