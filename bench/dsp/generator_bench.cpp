// What the simulated line costs to make, per sample: its noise, and the caller-ID audio of each
// signalling, streamed in a port's 20 ms blocks. These run on every port of the board, so they
// must stay far cheaper than the detectors (dsp_bench.cpp) they feed.

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/noise_generator.h"
#include "quirofone/dsp/sample_rate.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace quirofone::dsp;
constexpr std::size_t kBlock = samplesFromMs(20);

void BM_NoiseAdded(benchmark::State& state) {
    std::vector<std::int16_t> x(kBlock);
    NoiseGenerator noise(-50.0);
    for (auto _ : state) {
        noise.add(x);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_NoiseAdded)->Name("generator/noise");

void BM_CallerIdSignal(benchmark::State& state, SignalKind kind) {
    std::vector<std::int16_t> x(kBlock);
    CallerIdSignal signal;
    std::int64_t samples = 0;
    for (auto _ : state) {
        if (signal.done())
            signal.start("1133334444", "MARIA DA SILVA", kind);
        samples += static_cast<std::int64_t>(signal.generate(x));
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(samples);
}
BENCHMARK_CAPTURE(BM_CallerIdSignal, dtmf, SignalKind{Signalling::Dtmf})->Name("generator/dtmf");
BENCHMARK_CAPTURE(BM_CallerIdSignal, mf, SignalKind{Signalling::Mf})->Name("generator/mf");
BENCHMARK_CAPTURE(BM_CallerIdSignal, bell202, SignalKind{Signalling::Bell202, MessageFormat::Mdmf})
    ->Name("generator/bell202");
BENCHMARK_CAPTURE(BM_CallerIdSignal, v23, SignalKind{Signalling::V23, MessageFormat::Mdmf})
    ->Name("generator/v23");

} // namespace
