// bina-soak: a board of 64 ports on the manual clock for a simulated day, every port's exchange
// taking every signalling in turn (DTMF, MF, Bell 202, V.23, Bell 202 SDMF, NTT), odd ports
// listening for DTMF and even ports for MF, FSK on everywhere. Every caller ID the board
// reports is matched with the call its exchange was placing: right (its number and name),
// or wrong (another number or name, a call whose signalling the port does not listen for, a
// second report of one call, no call at all). At every simulated hour it prints the counts
// and the memory in use; at the end the memory at 1 h and at the last hour.
//
// Usage: bina-soak [--hours H] [--ports N]. Exit status 1 when there was a wrong
// identification or the heap grew by more than kHeapSlack from 1 h to the end.

#include "bench_board.h"

#include "quirofone/board/caller.h"
#include "quirofone/board/simulated_exchange.h"
#include "quirofone/dsp/caller_id_signal.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace quirofone::board;
using quirofone::dsp::Signalling;

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kStepMs = 60'000;
// Growth of the heap from the first hour to the last that still counts as flat: far less than
// one port's receiver, far more than the allocator's own noise.
constexpr std::size_t kHeapSlack = 256 * 1024;

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

bool toneHeard(int port, Signalling s) {
    return (s == Signalling::Mf) == (port % 2 == 0);
}

// Of the calls that have ended.
struct Counts {
    std::int64_t placed = 0;
    std::int64_t expected = 0;   // caller ID sent in full on a signalling listened for
    std::int64_t identified = 0; // reported right
    std::int64_t wrong = 0;      // reports, of any call
};

class Soak {
public:
    Soak(int ports, std::shared_ptr<ManualClock> clock)
        : board_(config(ports), std::move(clock))
        , ended_(static_cast<std::size_t>(ports), 0)
        , reported_(static_cast<std::size_t>(ports), -1)
        , right_(static_cast<std::size_t>(ports)) {
        board_.board().setEventHandler([this](const BoardEvent& e) { onEvent(e); });
    }

    QString start() {
        if (const QString e = board_.start(); !e.isEmpty())
            return e;
        board_.monitorEveryPort();
        for (int p = 1; p <= board_.board().portsCount(); ++p) {
            // The exchanges' history takes its whole room now, not over the first hours.
            exchange(p).reserveCallHistory();
            IdleSettings s;
            s.toneType = p % 2 == 0 ? Signalling::Mf : Signalling::Dtmf;
            board_.board().setIdleSettings(p, s);
        }
        return {};
    }

    // The counts so far. A call is counted once it has ended, when it is known whether its
    // caller ID went out in full; calls are read as they end, so the exchanges' bounded
    // history is enough and the soak's own memory stays flat too.
    Counts counts() {
        for (int p = 1; p <= board_.board().portsCount(); ++p) {
            const SimulatedExchange& x = exchange(p);
            const auto& calls = x.placedCalls();
            const std::uint64_t first = x.callsPlaced() - calls.size();
            std::uint64_t& next = ended_[static_cast<std::size_t>(p - 1)];
            for (; next < x.callsPlaced(); ++next) {
                if (next < first) {
                    std::printf("the exchange of port %d forgot calls before they were read\n", p);
                    std::exit(1);
                }
                const auto& call = calls[next - first];
                if (call.endSample == 0)
                    break;
                ++counts_.placed;
                if (call.callerIdComplete && heard(p, call))
                    ++counts_.expected;
                auto& right = right_[static_cast<std::size_t>(p - 1)];
                if (const auto r = std::find(right.begin(), right.end(), next); r != right.end()) {
                    ++counts_.identified;
                    right.erase(r);
                }
            }
        }
        return counts_;
    }

private:
    static QString config(int ports) {
        QString text = QStringLiteral("[board]\nports=%1\n").arg(ports);
        for (int p = 1; p <= ports; ++p)
            text += QStringLiteral(
                        "[port%1]\nseed=%1\nsignalling=dtmf,mf,bell202,v23,bell202_sdmf,ntt\n")
                        .arg(p);
        return text;
    }

    SimulatedExchange& exchange(int port) {
        return dynamic_cast<SimulatedExchange&>(board_.board().port(port)->source());
    }

    static bool heard(int port, const SimulatedExchange::PlacedCall& call) {
        const Signalling s = call.kind.signalling;
        return quirofone::dsp::isFsk(s) || toneHeard(port, s);
    }

    void onEvent(const BoardEvent& e) {
        if (e.kind != BoardEvent::Kind::CallerId)
            return;
        // The call the port's exchange was placing: the last whose caller ID had begun.
        SimulatedExchange& x = exchange(e.port);
        const auto& calls = x.placedCalls();
        const SimulatedExchange::PlacedCall* call = nullptr;
        std::int64_t index = 0; // among every call the exchange placed
        for (std::size_t i = calls.size(); i-- > 0;) {
            if (calls[i].callerIdStart <= x.sampleTime()) {
                call = &calls[i];
                index = static_cast<std::int64_t>(x.callsPlaced() - calls.size() + i);
                break;
            }
        }
        std::int64_t& last = reported_[static_cast<std::size_t>(e.port - 1)];
        const char* fault = nullptr;
        if (!call)
            fault = "no call had sent a caller ID";
        else if (!heard(e.port, *call))
            fault = "the call's signalling is not listened for";
        else if (index <= last)
            fault = "the call was reported before";
        else if (e.text != call->caller.number)
            fault = "another number";
        else if (e.name != expectedName(*call))
            fault = "another name";
        if (!fault) {
            last = index;
            right_[static_cast<std::size_t>(e.port - 1)].push_back(
                static_cast<std::uint64_t>(index));
            return;
        }
        ++counts_.wrong;
        if (counts_.wrong <= 10)
            std::printf("WRONG port %d: '%s' / '%s' (%s; the call: %s, '%s', %s)\n", e.port,
                        qPrintable(e.text), qPrintable(e.name), fault,
                        call ? qPrintable(call->caller.number) : "-",
                        call ? qPrintable(call->caller.name) : "-",
                        call ? quirofone::dsp::toString(call->kind.signalling) : "-");
    }

    static QString expectedName(const SimulatedExchange::PlacedCall& call) {
        if (!quirofone::dsp::carriesName(call.kind) || call.caller.name.isEmpty())
            return QStringLiteral(" ");
        return lineName(call.caller.name);
    }

    bench::BenchBoard board_;
    Counts counts_;
    std::vector<std::uint64_t> ended_;   // per port: the calls read as ended
    std::vector<std::int64_t> reported_; // per port: the last call reported right
    // Per port: calls reported right that have not ended yet (one or two).
    std::vector<std::vector<std::uint64_t>> right_;
};

} // namespace

int main(int argc, char** argv) {
    int hours = 24, ports = 64;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--hours") == 0)
            hours = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--ports") == 0)
            ports = std::atoi(argv[i + 1]);
    }
    if (argc % 2 == 0 || hours < 1 || ports < 1 || ports > ConfigReader::kMaxPorts) {
        std::fprintf(stderr, "usage: %s [--hours H (1..)] [--ports N (1..64)]\n", argv[0]);
        return 2;
    }

    auto clock = std::make_shared<ManualClock>();
    Soak soak(ports, clock);
    if (const QString e = soak.start(); !e.isEmpty()) {
        std::fprintf(stderr, "the board did not start: %s\n", qPrintable(e));
        return 1;
    }
    const auto began = std::chrono::steady_clock::now();
    std::size_t heapAtOne = 0, rssAtOne = 0, heap = 0, rss = 0;
    std::printf("%5s %9s %9s %11s %7s %6s %10s %10s %8s\n", "hour", "placed", "expected",
                "identified", "missed", "wrong", "heap_kib", "rss_kib", "wall_s");
    for (int h = 1; h <= hours; ++h) {
        for (std::int64_t ms = 0; ms < kHourMs; ms += kStepMs)
            clock->advance(kStepMs);
        const Counts c = soak.counts();
        heap = heapInUse();
        rss = residentBytes();
        if (h == 1) {
            heapAtOne = heap;
            rssAtOne = rss;
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("%5d %9lld %9lld %11lld %7lld %6lld %10zu %10zu %8.1f\n", h,
                    static_cast<long long>(c.placed), static_cast<long long>(c.expected),
                    static_cast<long long>(c.identified),
                    static_cast<long long>(c.expected - c.identified),
                    static_cast<long long>(c.wrong), heap / 1024, rss / 1024, wall);
        std::fflush(stdout);
    }
    const Counts c = soak.counts();
    const long long growth = static_cast<long long>(heap) - static_cast<long long>(heapAtOne);
    std::printf("ports %d, %d h: %lld calls placed, %lld to identify, %lld identified, %lld "
                "missed, %lld wrong; heap %zu KiB at 1 h, %zu KiB at %d h (%+lld KiB); resident "
                "%zu KiB at 1 h, %zu KiB at %d h\n",
                ports, hours, static_cast<long long>(c.placed), static_cast<long long>(c.expected),
                static_cast<long long>(c.identified),
                static_cast<long long>(c.expected - c.identified), static_cast<long long>(c.wrong),
                heapAtOne / 1024, heap / 1024, hours, growth / 1024, rssAtOne / 1024, rss / 1024,
                hours);
    const bool flat = growth <= static_cast<long long>(kHeapSlack);
    if (c.wrong > 0 || !flat) {
        std::printf("FAILED: %s\n", c.wrong > 0 ? "wrong identifications" : "the heap grew");
        return 1;
    }
    return 0;
}
