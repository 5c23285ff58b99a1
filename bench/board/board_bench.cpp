// How many monitored ports the board keeps up with in real time on one core.
//
// Every port has a simulated exchange of its own placing calls (unless said otherwise, the
// built-in one: a call every 20 to 40 s, in turn DTMF, MF, Bell 202, V.23 and NTT caller ID,
// five rings, noise at -50 dBm0 on every sample), and every port monitors with everything on:
// tone detection, FSK (both modems), silence and rings. The exchanges' own audio is made as the
// board pulls it, so the figures are what such a port costs the board, line simulation and all.
//
// realtime_ports = port-seconds of line processed per CPU second: the number of such ports one
// core sustains in real time.
//
//   BM_MonitoringPorts/N   one board of N ports (1 to 64, the board's limit), 10 s of board time
//                          an iteration after a first 30 s: how the cost grows with the ports
//   BM_SeveralBoards/B     B boards of 64 ports on one clock: how it grows past 64
//   BM_LateTicks           BM_MonitoringPorts/64 with every other tick a millisecond late, as a
//                          real timer's may be: it should keep up with as many ports
//   BM_UnmonitoredPorts/N  the same lines with nobody listening: the line simulation alone
//   BM_Day/<traffic>       a day of port time (64 ports, 1350 s each) at one rate of calls:
//                          none, a night's (one every 10 to 20 min), the built-in one, a busy
//                          one (every 10 to 15 s, two rings), to show what the events of a call
//                          cost: at the built-in rate the figure is to stay within 10 % of the
//                          day without calls
//   BM_DayAgainstQuiet/<traffic>  the same day and a day without calls taking turns, 5 s of
//                          board time each, each turn timed: under_quiet_pct, the fall from the
//                          quiet day's figure, with what the host does in the meantime slowing
//                          both alike; /quiet, a quiet day against another, shows what the
//                          measure itself makes of two equal days (it should be near 0). Each
//                          repetition runs the two days twice, each board made first once;
//                          six repetitions, reported as their mean, median and spread
//   BM_MemoryPerPort       heap taken by each port of a started board (bytes_per_port): the
//                          difference between a board of 64 ports and one of 1, over 63
//
// BM_RecordingStart times a start of four ports playing a 48 kHz stereo recording of 1 or 10
// minutes: it should not grow with the length. BM_RecordingPorts is what such ports cost while
// they play (read, mixed and resampled as they go) and are decoded.

#include "bench_board.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quirofone::board;
using bench::BenchBoard;

constexpr std::int64_t kIterationMs = 10'000;
constexpr std::int64_t kWarmUpMs = 30'000;

void reportPorts(benchmark::State& state, double portSeconds) {
    state.counters["realtime_ports"] = benchmark::Counter(portSeconds, benchmark::Counter::kIsRate);
}

// Starts the board and, if asked, has every port monitor; false (the benchmark skipped, saying
// why) when it does not start.
bool start(BenchBoard& b, benchmark::State& state, bool monitoring) {
    if (const QString e = b.start(); !e.isEmpty()) {
        state.SkipWithError(e.toUtf8().constData());
        return false;
    }
    if (monitoring)
        b.monitorEveryPort();
    return true;
}

// The manual clock read a millisecond late at every other tick, as a real timer's ticks may
// come: a board that ran the few samples past its last whole block as a block of their own
// paid nearly a block's work at every port for them.
class LateTickClock final : public Clock {
public:
    explicit LateTickClock(std::shared_ptr<ManualClock> manual)
        : manual_(std::move(manual)) {}
    std::int64_t nowMs() const override {
        const std::int64_t t = manual_->nowMs();
        return t + (t / Board::kTickMs) % 2;
    }
    std::unique_ptr<Ticker> startTicker(int periodMs, std::function<void()> tick) override {
        return manual_->startTicker(periodMs, std::move(tick));
    }

private:
    std::shared_ptr<ManualClock> manual_;
};

enum class Ticks { OnTime, Late };

// One or more boards of `ports` ports each on one clock, all monitoring or none.
void runBoards(benchmark::State& state, int boards, int ports, bool monitoring,
               Ticks ticks = Ticks::OnTime) {
    auto manual = std::make_shared<ManualClock>();
    std::shared_ptr<Clock> clock = manual;
    if (ticks == Ticks::Late)
        clock = std::make_shared<LateTickClock>(manual);
    std::vector<std::unique_ptr<BenchBoard>> all;
    for (int b = 0; b < boards; ++b) {
        all.push_back(std::make_unique<BenchBoard>(bench::exchangeConfig(ports), clock));
        if (!start(*all.back(), state, monitoring))
            return;
    }
    manual->advance(kWarmUpMs);
    for (auto _ : state)
        manual->advance(kIterationMs);
    reportPorts(state, static_cast<double>(boards) * ports * (kIterationMs / 1000.0) *
                           static_cast<double>(state.iterations()));
    std::int64_t events = 0;
    for (const auto& b : all)
        events += b->events();
    state.counters["events"] = static_cast<double>(events);
}

void BM_MonitoringPorts(benchmark::State& state) {
    runBoards(state, 1, static_cast<int>(state.range(0)), true);
}
BENCHMARK(BM_MonitoringPorts)->RangeMultiplier(2)->Range(1, 64)->Unit(benchmark::kMillisecond);

void BM_SeveralBoards(benchmark::State& state) {
    runBoards(state, static_cast<int>(state.range(0)), 64, true);
}
BENCHMARK(BM_SeveralBoards)->RangeMultiplier(2)->Range(2, 16)->Unit(benchmark::kMillisecond);

void BM_LateTicks(benchmark::State& state) {
    runBoards(state, 1, 64, true, Ticks::Late);
}
BENCHMARK(BM_LateTicks)->Unit(benchmark::kMillisecond);

void BM_UnmonitoredPorts(benchmark::State& state) {
    runBoards(state, 1, static_cast<int>(state.range(0)), false);
}
BENCHMARK(BM_UnmonitoredPorts)->Arg(64)->Unit(benchmark::kMillisecond);

// --- a day of port time at one rate of calls ----------------------------------------------------

constexpr int kDayPorts = 64;
constexpr std::int64_t kDayMs = 86'400'000 / kDayPorts;

void BM_Day(benchmark::State& state, const char* exchangeKeys) {
    auto clock = std::make_shared<ManualClock>();
    BenchBoard b(bench::exchangeConfig(kDayPorts, QString::fromLatin1(exchangeKeys)), clock);
    std::int64_t callerIds = 0;
    b.board().setEventHandler(
        [&callerIds](const BoardEvent& e) { callerIds += e.kind == BoardEvent::Kind::CallerId; });
    if (!start(b, state, true))
        return;
    for (auto _ : state)
        clock->advance(kDayMs);
    reportPorts(state, kDayPorts * (kDayMs / 1000.0) * static_cast<double>(state.iterations()));
    state.counters["caller_ids_per_port_hour"] =
        static_cast<double>(callerIds) /
        (kDayPorts * (kDayMs / 3.6e6) * static_cast<double>(state.iterations()));
}

// The same day beside a day without calls, the two boards taking turns a few seconds of board
// time at a time, each turn timed: a slower or busier host in one stretch of the run slows both
// alike, where the days run one after the other (BM_Day) can differ by several per cent from
// that alone. under_quiet_pct is how far the day's figure is under the quiet one's.
//
// Which board is made first makes it a few per cent faster or slower than the other, whatever
// its calls (where its ports land in memory, most likely): of two quiet boards, the one made
// first ran 1 to 4 % faster here. So each repetition runs the two days twice, once with each
// board made first, and is timed over both. With each order in a repetition of its own, the
// figures fell into two groups two to three points apart, and the median of six lay wherever
// the middle two happened to be.
void BM_DayAgainstQuiet(benchmark::State& state, const char* exchangeKeys) {
    static_assert(std::string_view(bench::kTraffic[0].name) == "quiet");
    constexpr std::int64_t kTurnMs = 5'000;
    using Clock = std::chrono::steady_clock;
    Clock::duration quietTime{}, dayTime{};
    // The two boards made in the given order, then a day of each, taking turns; false (the
    // benchmark skipped) when one does not start.
    auto runDays = [&](bool quietMadeFirst) {
        auto quietClock = std::make_shared<ManualClock>();
        auto dayClock = std::make_shared<ManualClock>();
        std::optional<BenchBoard> quietBoard, dayBoard;
        auto make = [&](bool quietOne) {
            if (quietOne)
                quietBoard.emplace(
                    bench::exchangeConfig(kDayPorts,
                                          QString::fromLatin1(bench::kTraffic[0].exchangeKeys)),
                    quietClock);
            else
                dayBoard.emplace(
                    bench::exchangeConfig(kDayPorts, QString::fromLatin1(exchangeKeys)), dayClock);
            return start(quietOne ? *quietBoard : *dayBoard, state, true);
        };
        if (!make(quietMadeFirst) || !make(!quietMadeFirst))
            return false;
        // Which goes first changes from turn to turn, as a board run right after the other
        // can be a little slower for that alone.
        bool quietFirst = true;
        for (std::int64_t t = 0; t < kDayMs; t += kTurnMs, quietFirst = !quietFirst) {
            const std::int64_t step = std::min(kTurnMs, kDayMs - t);
            auto turn = [step](ManualClock& clock, Clock::duration& time) {
                const auto from = Clock::now();
                clock.advance(step);
                time += Clock::now() - from;
            };
            if (quietFirst) {
                turn(*quietClock, quietTime);
                turn(*dayClock, dayTime);
            } else {
                turn(*dayClock, dayTime);
                turn(*quietClock, quietTime);
            }
        }
        return true;
    };
    for (auto _ : state)
        for (const bool quietMadeFirst : {true, false})
            if (!runDays(quietMadeFirst))
                return;
    const double portSeconds =
        2 * kDayPorts * (kDayMs / 1000.0) * static_cast<double>(state.iterations());
    state.counters["realtime_ports"] = portSeconds / std::chrono::duration<double>(dayTime).count();
    state.counters["quiet_realtime_ports"] =
        portSeconds / std::chrono::duration<double>(quietTime).count();
    state.counters["under_quiet_pct"] =
        100.0 * (1.0 - std::chrono::duration<double>(quietTime).count() /
                           std::chrono::duration<double>(dayTime).count());
}

constexpr int kDayRepetitions = 6;

const bool kDaysRegistered = [] {
    for (const bench::Traffic& t : bench::kTraffic)
        benchmark::RegisterBenchmark((std::string("BM_Day/") + t.name).c_str(), BM_Day,
                                     t.exchangeKeys)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (const bench::Traffic& t : bench::kTraffic)
        benchmark::RegisterBenchmark((std::string("BM_DayAgainstQuiet/") + t.name).c_str(),
                                     BM_DayAgainstQuiet, t.exchangeKeys)
            ->Iterations(1)
            ->Repetitions(kDayRepetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

// --- memory -----------------------------------------------------------------------------------

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

void BM_MemoryPerPort(benchmark::State& state) {
    auto clock = std::make_shared<ManualClock>();
    // The heap a started board takes, all its ports monitoring.
    auto started = [&clock](int ports, std::size_t& bytes) {
        const std::size_t before = heapInUse();
        auto b = std::make_unique<BenchBoard>(bench::exchangeConfig(ports), clock);
        const bool ok = b->start().isEmpty();
        b->monitorEveryPort();
        bytes = heapInUse() - before;
        return ok ? std::move(b) : nullptr;
    };
    // The first board also makes what all boards share (the noise table); the next two differ
    // only in their ports.
    std::size_t first = 0, one = 0, many = 0;
    for (auto _ : state) {
        auto a = started(1, first);
        auto b = started(1, one);
        auto c = started(64, many);
        if (!a || !b || !c) {
            state.SkipWithError("the board did not start");
            return;
        }
    }
    state.counters["bytes_per_port"] = static_cast<double>(many - one) / 63.0;
}
BENCHMARK(BM_MemoryPerPort)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- recordings ---------------------------------------------------------------------------------

// A 48 kHz stereo WAV of a quiet tone, `minutes` long, beside the board's configuration.
bool writeRecording(const BenchBoard& board, int minutes) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(QDir(board.path()).filePath("gravacao.wav")).constData(),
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

void BM_RecordingPorts(benchmark::State& state) {
    const int ports = static_cast<int>(state.range(0));
    auto clock = std::make_shared<ManualClock>();
    BenchBoard b(recordingPorts(ports), clock);
    if (!writeRecording(b, 1)) {
        state.SkipWithError("no recording");
        return;
    }
    if (!start(b, state, true))
        return;
    for (auto _ : state)
        clock->advance(kIterationMs);
    reportPorts(state, ports * (kIterationMs / 1000.0) * static_cast<double>(state.iterations()));
    state.counters["events"] = static_cast<double>(b.events());
}
BENCHMARK(BM_RecordingPorts)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_RecordingStart(benchmark::State& state) {
    BenchBoard b(recordingPorts(4), std::make_shared<ManualClock>());
    if (!writeRecording(b, static_cast<int>(state.range(0)))) {
        state.SkipWithError("no recording");
        return;
    }
    for (auto _ : state) {
        if (!start(b, state, false))
            return;
        b.board().shutdown();
    }
}
BENCHMARK(BM_RecordingStart)->ArgName("minutes")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
