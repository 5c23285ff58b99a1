// bina-board-profile: boards of monitored ports on the manual clock for a stretch of board time
// at one of the days' rates of calls (bench_board.h), for a profiler to look at. The stretch is
// run inside profiledStretch(), the one function scripts/profile-board.sh has callgrind count,
// so that the start and the warm-up stay out of the figures.
//
// Usage: bina-board-profile [--traffic quiet|night|default|busy] [--signalling KIND]
//                           [--ports N] [--boards B] [--seconds S] [--warm-up S]
// --signalling puts every call of the exchanges in one signalling (the exchange's key of that
// name), so that what each kind of call costs can be told apart.
// It prints the port-samples run, the events and caller IDs the boards reported, and the
// monitored ports per core the stretch ran at.

#include "bench_board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace quirofone::board;

// Outside any namespace and never inlined: callgrind is told its name.
[[gnu::noinline]] void profiledStretch(ManualClock& clock, std::int64_t ms) {
    constexpr std::int64_t kStepMs = 10'000;
    for (std::int64_t t = 0; t < ms; t += kStepMs)
        clock.advance(std::min(kStepMs, ms - t));
}

namespace {

int usage() {
    std::fprintf(stderr, "usage: bina-board-profile [--traffic quiet|night|default|busy] "
                         "[--signalling KIND] [--ports N] [--boards B] [--seconds S] "
                         "[--warm-up S]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const bench::Traffic* traffic = &bench::kTraffic[2];
    long ports = 2, boards = 1;
    double seconds = 3600, warmUp = 30;
    QString signalling;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* v = argv[++i];
        char* end = nullptr;
        if (a == "--traffic") {
            traffic = nullptr;
            for (const bench::Traffic& t : bench::kTraffic)
                if (std::strcmp(t.name, v) == 0)
                    traffic = &t;
            if (!traffic)
                return usage();
            continue;
        }
        if (a == "--signalling") {
            signalling = QString::fromLocal8Bit(v);
            continue;
        }
        const double n = std::strtod(v, &end);
        if (*end != '\0' || n < 0)
            return usage();
        if (a == "--ports" && n >= 1 && n <= 64)
            ports = static_cast<long>(n);
        else if (a == "--boards" && n >= 1)
            boards = static_cast<long>(n);
        else if (a == "--seconds")
            seconds = n;
        else if (a == "--warm-up")
            warmUp = n;
        else
            return usage();
    }

    auto clock = std::make_shared<ManualClock>();
    std::vector<std::unique_ptr<bench::BenchBoard>> all;
    std::int64_t callerIds = 0;
    QString keys = QString::fromLatin1(traffic->exchangeKeys);
    if (!signalling.isEmpty())
        keys += QStringLiteral("\nsignalling=") + signalling;
    for (long b = 0; b < boards; ++b) {
        all.push_back(std::make_unique<bench::BenchBoard>(
            bench::exchangeConfig(static_cast<int>(ports), keys), clock));
        all.back()->board().setEventHandler([&callerIds](const BoardEvent& e) {
            callerIds += e.kind == BoardEvent::Kind::CallerId;
        });
        if (const QString e = all.back()->start(); !e.isEmpty()) {
            std::fprintf(stderr, "the board did not start: %s\n", e.toUtf8().constData());
            return 1;
        }
        all.back()->monitorEveryPort();
    }
    clock->advance(static_cast<std::int64_t>(warmUp * 1000));
    callerIds = 0;
    const std::int64_t ms = static_cast<std::int64_t>(seconds * 1000);
    const std::clock_t start = std::clock();
    profiledStretch(*clock, ms);
    const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    const double portSeconds = static_cast<double>(boards * ports) * static_cast<double>(ms) / 1e3;
    std::printf("traffic %s, %ld boards of %ld ports, %.0f s: %.0f port-samples, %lld caller "
                "IDs, %.0f monitored ports per core\n",
                traffic->name, boards, ports, static_cast<double>(ms) / 1e3, portSeconds * 8000,
                static_cast<long long>(callerIds), cpu > 0 ? portSeconds / cpu : 0.0);
    return 0;
}
