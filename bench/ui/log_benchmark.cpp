// The log's cost per line as it grows: GeraLog must cost the same with 100,000 lines in the
// memo as with none, and the memo's memory must grow linearly.

#include "quirofone/control/registration.h"
#include "ui/Bina.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

std::unique_ptr<TForm1> shownWindow() {
    auto window = std::make_unique<TForm1>();
    window->setTimeSource([] { return QTime(14, 3, 7); });
    window->show();
    QCoreApplication::processEvents();
    window->memLog->clear();
    return window;
}

const vcl::AnsiString kMessage = "Número Identificado: 1133224455 - Nome:Maria José";

// One line as the program writes it: the line, then the event loop (layout, painting). Adds
// the time of GeraLog alone to `inLog`.
void logOne(TForm1& window, int i, Clock::duration& inLog) {
    const auto start = Clock::now();
    window.GeraLog(i % 4 + 1, kMessage);
    inLog += Clock::now() - start;
    QCoreApplication::processEvents();
}

void logOne(TForm1& window, int i) {
    Clock::duration ignored{};
    logOne(window, i, ignored);
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Appends 100,000 lines; the first and the last thousand are timed line by line with the event
// loop run after each, the ones between in batches. Memory is read along the way.
void BM_LogFirstVersusLastThousand(benchmark::State& state) {
    constexpr int kLines = 100000;
    constexpr int kWindow = 1000;
    for (auto _ : state) {
        auto window = shownWindow();
        const long rssStart = residentBytes();
        long rss10k = 0, rss50k = 0;

        Clock::duration firstInLog{}, lastInLog{};
        const auto t0 = Clock::now();
        for (int i = 0; i < kWindow; ++i)
            logOne(*window, i, firstInLog);
        const auto first = Clock::now() - t0;

        for (int i = kWindow; i < kLines - kWindow; ++i) {
            window->GeraLog(i % 4 + 1, kMessage);
            if (i % 1000 == 0)
                QCoreApplication::processEvents();
            if (i == 10000)
                rss10k = residentBytes();
            if (i == 50000)
                rss50k = residentBytes();
        }

        const auto t1 = Clock::now();
        for (int i = kLines - kWindow; i < kLines; ++i)
            logOne(*window, i, lastInLog);
        const auto last = Clock::now() - t1;
        const long rssEnd = residentBytes();

        state.SetIterationTime(std::chrono::duration<double>(first + last).count());
        state.counters["first_1000_ms"] = ms(first);
        state.counters["last_1000_ms"] = ms(last);
        state.counters["last_over_first"] = ms(last) / ms(first);
        state.counters["geralog_first_1000_ms"] = ms(firstInLog);
        state.counters["geralog_last_1000_ms"] = ms(lastInLog);
        state.counters["geralog_last_over_first"] = ms(lastInLog) / ms(firstInLog);
        state.counters["lines"] = window->memLog->blockCount();
        state.counters["bytes_per_line_0_10k"] = double(rss10k - rssStart) / 10000.0;
        state.counters["bytes_per_line_10k_50k"] = double(rss50k - rss10k) / 40000.0;
        state.counters["bytes_per_line_50k_100k"] = double(rssEnd - rss50k) / 50000.0;
    }
}
BENCHMARK(BM_LogFirstVersusLastThousand)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One line (with the event loop after it) on a log that already holds `range(0)` lines.
void BM_LogLineOnALogOf(benchmark::State& state) {
    auto window = shownWindow();
    for (int i = 0; i < state.range(0); ++i)
        window->GeraLog(1, kMessage);
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state)
        logOne(*window, i++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogLineOnALogOf)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    quirofone::registerControl();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
