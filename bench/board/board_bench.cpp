// How many monitoring ports the board keeps up with in real time on one core.
//
// Each iteration runs 10 s of board time on a manual clock through N ports, each with its own
// simulated exchange placing calls (default rotation of DTMF, MF, Bell 202 and V.23, noise on),
// and each port's receiver listening with everything on (tone detection, FSK, silence, rings).
// The exchanges' own audio generation is included: that is what a port costs the board.
//
// realtime_ports = port-seconds of audio processed per CPU second, i.e. the number of such ports
// one core sustains in real time.

#include "quirofone/board/board.h"
#include "quirofone/board/manual_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace quirofone::board;

constexpr double kSecondsPerIteration = 10.0;

void runBoard(benchmark::State& state, bool monitoring) {
    const int ports = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    QFile ini(QDir(folder.path()).filePath("quirofone.ini"));
    if (!ini.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no configuration folder");
        return;
    }
    ini.write(QStringLiteral("[board]\nports=%1\n").arg(ports).toUtf8());
    ini.close();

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

} // namespace
