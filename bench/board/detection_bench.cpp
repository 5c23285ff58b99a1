// The board's work taken apart, on the line it carries: one precomputed buffer of what a
// built-in simulated exchange puts on a port (about 8 minutes: calls every 20 to 40 s, in turn
// DTMF, MF, Bell 202, V.23 and NTT, five rings each, noise at -50 dBm0) with its ring state.
//
//   BM_DetectionAlone/N   N ports' receivers, everything on (tone detection, FSK, silence,
//                         rings), fed from the buffer in 20 ms blocks, each port from its own
//                         place in it: the board's figure without the line simulation and the
//                         board around it (realtime_ports, as in board_bench.cpp)
//   BM_Stage/<stage>      each stage alone over the whole buffer, in ns_per_sample: the line
//                         simulation (the exchange with its noise, and the noise alone), each
//                         detector the receiver bundles, and the receiver itself

#include "quirofone/board/simulated_exchange.h"

#include "quirofone/dsp/caller_id_receiver.h"
#include "quirofone/dsp/dtmf_detector.h"
#include "quirofone/dsp/fsk_caller_id_receiver.h"
#include "quirofone/dsp/mf_detector.h"
#include "quirofone/dsp/noise_generator.h"
#include "quirofone/dsp/sample_rate.h"
#include "quirofone/dsp/silence_detector.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {

using namespace quirofone;
constexpr std::size_t kBlock = dsp::samplesFromMs(20);
constexpr std::size_t kBlocks = 24'000; // 480 s

struct Line {
    std::vector<std::int16_t> samples;
    std::vector<bool> ringing; // per block
};

const Line& line() {
    static const Line l = [] {
        Line l;
        board::SimulatedExchange exchange{board::ExchangeSettings{}};
        exchange.open();
        l.samples.resize(kBlocks * kBlock);
        for (std::size_t b = 0; b < kBlocks; ++b) {
            bool ringing = false;
            for (std::size_t i = b * kBlock; i < (b + 1) * kBlock;) {
                board::LineState state;
                i += exchange.read(std::span(l.samples).subspan(i, (b + 1) * kBlock - i), state);
                ringing = ringing || state.ringing;
            }
            l.ringing.push_back(ringing);
        }
        return l;
    }();
    return l;
}

dsp::CallerIdReceiverSettings everythingOn() {
    dsp::CallerIdReceiverSettings s;
    s.fskEnabled = true;
    return s;
}

void BM_DetectionAlone(benchmark::State& state) {
    const Line& l = line();
    const auto ports = static_cast<std::size_t>(state.range(0));
    std::vector<dsp::CallerIdReceiver> receivers;
    std::vector<std::size_t> at; // each port's next block
    for (std::size_t p = 0; p < ports; ++p) {
        receivers.emplace_back(everythingOn());
        at.push_back(p * 367 % kBlocks);
    }
    dsp::CallerIdEvent e;
    std::int64_t events = 0;
    constexpr std::size_t kBlocksPerIteration = 500; // 10 s
    for (auto _ : state)
        for (std::size_t b = 0; b < kBlocksPerIteration; ++b)
            for (std::size_t p = 0; p < ports; ++p) {
                const std::size_t k = at[p];
                receivers[p].setRingState(l.ringing[k]);
                receivers[p].feed(std::span(l.samples).subspan(k * kBlock, kBlock));
                while (receivers[p].poll(e))
                    ++events;
                at[p] = k + 1 == kBlocks ? 0 : k + 1;
            }
    state.counters["realtime_ports"] =
        benchmark::Counter(static_cast<double>(ports * kBlocksPerIteration * kBlock) /
                               dsp::kSampleRate * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_DetectionAlone)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

// --- the stages -------------------------------------------------------------------------------

// One pass of `feed` over the buffer in blocks; ns per sample.
template <class Feed> void stage(benchmark::State& state, Feed&& feed) {
    const Line& l = line();
    const std::clock_t start = std::clock();
    for (auto _ : state)
        for (std::size_t b = 0; b < kBlocks; ++b)
            feed(std::span(l.samples).subspan(b * kBlock, kBlock), l.ringing[b]);
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    state.counters["ns_per_sample"] =
        seconds * 1e9 / static_cast<double>(l.samples.size() * state.iterations());
}

using Block = std::span<const std::int16_t>;

void BM_Exchange(benchmark::State& state) {
    board::SimulatedExchange exchange{board::ExchangeSettings{}};
    exchange.open();
    std::vector<std::int16_t> out(kBlock);
    stage(state, [&](Block, bool) {
        for (std::size_t i = 0; i < kBlock;) {
            board::LineState s;
            i += exchange.read(std::span(out).subspan(i), s);
        }
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_Exchange)->Name("BM_Stage/exchange")->Unit(benchmark::kMillisecond);

void BM_Noise(benchmark::State& state) {
    dsp::NoiseGenerator noise(-50.0);
    std::vector<std::int16_t> out(kBlock);
    stage(state, [&](Block, bool) {
        noise.add(out);
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_Noise)->Name("BM_Stage/noise")->Unit(benchmark::kMillisecond);

template <class Detector> void BM_Digits(benchmark::State& state) {
    Detector d;
    dsp::DigitEvent e;
    stage(state, [&](Block x, bool) {
        d.feed(x);
        while (d.poll(e))
            benchmark::DoNotOptimize(e);
    });
}
BENCHMARK(BM_Digits<dsp::DtmfDetector>)->Name("BM_Stage/dtmf")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Digits<dsp::MfDetector>)->Name("BM_Stage/mf")->Unit(benchmark::kMillisecond);

void BM_Fsk(benchmark::State& state, dsp::Signalling standard) {
    dsp::FskCallerIdReceiver rx(standard);
    dsp::FskMessageResult r;
    stage(state, [&](Block x, bool) {
        rx.feed(x);
        while (rx.poll(r))
            benchmark::DoNotOptimize(r);
    });
}
BENCHMARK_CAPTURE(BM_Fsk, bell202, dsp::Signalling::Bell202)
    ->Name("BM_Stage/fsk-bell202")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fsk, v23, dsp::Signalling::V23)
    ->Name("BM_Stage/fsk-v23")
    ->Unit(benchmark::kMillisecond);

void BM_Silence(benchmark::State& state) {
    dsp::SilenceDetector d;
    dsp::SilenceEvent e;
    stage(state, [&](Block x, bool) {
        d.feed(x);
        while (d.poll(e))
            benchmark::DoNotOptimize(e);
    });
}
BENCHMARK(BM_Silence)->Name("BM_Stage/silence")->Unit(benchmark::kMillisecond);

void BM_Receiver(benchmark::State& state) {
    dsp::CallerIdReceiver rx(everythingOn());
    dsp::CallerIdEvent e;
    stage(state, [&](Block x, bool ringing) {
        rx.setRingState(ringing);
        rx.feed(x);
        while (rx.poll(e))
            benchmark::DoNotOptimize(e);
    });
}
BENCHMARK(BM_Receiver)->Name("BM_Stage/receiver")->Unit(benchmark::kMillisecond);

} // namespace
