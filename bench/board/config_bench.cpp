// Reading the board's configuration by its size: the time per key must stay flat from a
// thousand keys to 64 thousand (a 1.5 MB file), as StartLibrary reads it.

#include "quirofone/board/config_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using quirofone::board::ConfigError;
using quirofone::board::ConfigReader;

// The file is built and written once, before the timed loop, so an iteration measures just a full
// read of it from disk.
void BM_ConfigRead(benchmark::State& state) {
    QTemporaryDir dir;
    QByteArray text = "[board]\nports=4\n[callers]\n";
    for (int i = 0; i < state.range(0); ++i)
        text += QByteArray::number(i + 1) + "=11987654321 José da Silva\n";
    QFile f(QDir(dir.path()).filePath(ConfigReader::kFileName));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        state.SkipWithError("cannot write the configuration");
        return;
    }
    // Closing flushes QFile's buffer; without it the reader could find the file cut short.
    f.close();
    for (auto _ : state) {
        ConfigError error;
        const auto config = ConfigReader::read(dir.path(), error);
        if (!config) {
            state.SkipWithError(error.describe().toStdString().c_str());
            return;
        }
        // Using the result keeps the compiler from dropping the read as dead work.
        benchmark::DoNotOptimize(config->ports.size());
    }
    state.SetComplexityN(state.range(0));
    // Inverting the rate turns keys per second into seconds per key: 1024 keys read in 2.048 ms
    // give 2e-6.
    state.counters["us_per_key"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
    state.counters["bytes"] = static_cast<double>(text.size());
}
// Runs 1024, 4096, 16384 and 65536 keys; Complexity() fits a growth curve over them from the
// SetComplexityN values.
BENCHMARK(BM_ConfigRead)
    ->ArgName("keys")
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
