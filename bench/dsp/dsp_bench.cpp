// Throughput of our detectors and of spandsp's on the same audio, in samples per second.
//
// Each pair runs in one process on one buffer. The *_Ratio benchmarks time both receivers in the
// same iteration and report ours/spandsp as the counter "ratio" (above 1: ours is faster); the
// plain benchmarks give each side's items_per_second on its own line.

#include "quirofone/dsp/caller_id_receiver.h"
#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/dtmf_detector.h"
#include "quirofone/dsp/fsk_caller_id_receiver.h"
#include "quirofone/dsp/mf_detector.h"
#include "quirofone/dsp/tone_generator.h"

#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <chrono>
#include <vector>

namespace {

using namespace quirofone::dsp;
using Samples = std::vector<std::int16_t>;
constexpr std::size_t kBlock = 160; // 20 ms, as a board port delivers it

// Ten seconds of digits with noise under them.
const Samples& digitAudio(ToneType type) {
    static Samples dtmf, mf;
    Samples& x = type == ToneType::Dtmf ? dtmf : mf;
    if (x.empty()) {
        DigitGenerator g(type);
        DigitToneOptions o;
        o.levelDbm0 = -12;
        o.onSamples = o.offSamples = 400;
        g.setOptions(o);
        while (g.remainingSamples() < 80000)
            g.queue(type == ToneType::Dtmf ? "1234567890*#ABCD" : "1234567890ABCD#");
        x.resize(g.remainingSamples());
        g.generate(x);
        NoiseGenerator(-45, 3).add(x);
    }
    return x;
}

// Caller-ID messages back to back, with pauses, about ten seconds.
const Samples& fskAudio() {
    static Samples x;
    if (x.empty()) {
        CallerIdSignalOptions o;
        o.leadMs = 200;
        o.tailMs = 300;
        while (x.size() < 80000) {
            const auto m = CallerIdSignal::render("1133334444", "MARIA DA SILVA",
                                                  CallerIdSignalKind::FskBell202Mdmf, o);
            x.insert(x.end(), m.begin(), m.end());
        }
        NoiseGenerator(-45, 4).add(x);
    }
    return x;
}

template <class Feed> void blocks(const Samples& x, Feed&& feed) {
    for (std::size_t i = 0; i < x.size(); i += kBlock)
        feed(x.data() + i, static_cast<int>(std::min(kBlock, x.size() - i)));
}

// --- one receiver per benchmark ----------------------------------------------------------

void BM_Dtmf_Ours(benchmark::State& state) {
    const Samples& x = digitAudio(ToneType::Dtmf);
    DtmfDetector d;
    DigitEvent e;
    for (auto _ : state) {
        blocks(x, [&](const std::int16_t* p, int n) {
            d.feed({p, static_cast<std::size_t>(n)});
            while (d.poll(e))
                benchmark::DoNotOptimize(e);
        });
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

void BM_Dtmf_Spandsp(benchmark::State& state) {
    const Samples& x = digitAudio(ToneType::Dtmf);
    dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
    char buf[64];
    for (auto _ : state) {
        blocks(x, [&](const std::int16_t* p, int n) {
            dtmf_rx(rx, p, n);
            benchmark::DoNotOptimize(dtmf_rx_get(rx, buf, sizeof buf));
        });
    }
    dtmf_rx_free(rx);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

void BM_Mf_Ours(benchmark::State& state) {
    const Samples& x = digitAudio(ToneType::Mf);
    MfDetector d;
    DigitEvent e;
    for (auto _ : state) {
        blocks(x, [&](const std::int16_t* p, int n) {
            d.feed({p, static_cast<std::size_t>(n)});
            while (d.poll(e))
                benchmark::DoNotOptimize(e);
        });
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

void ignoreTone(void*, int, int, int) {}

void BM_Mf_Spandsp(benchmark::State& state) {
    const Samples& x = digitAudio(ToneType::Mf);
    r2_mf_rx_state_t* rx = r2_mf_rx_init(nullptr, 1, ignoreTone, nullptr);
    for (auto _ : state)
        blocks(x, [&](const std::int16_t* p, int n) { r2_mf_rx(rx, p, n); });
    r2_mf_rx_free(rx);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

void BM_FskCallerId_Ours(benchmark::State& state) {
    const Samples& x = fskAudio();
    FskCallerIdReceiver rx(FskStandard::Bell202);
    FskMessageResult r;
    int messages = 0;
    for (auto _ : state) {
        blocks(x, [&](const std::int16_t* p, int n) {
            rx.feed({p, static_cast<std::size_t>(n)});
            while (rx.poll(r))
                messages += r.error == MessageError::None;
        });
    }
    state.counters["messages"] = messages / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

void countMessage(void* user, const uint8_t*, int) {
    ++*static_cast<int*>(user);
}

void BM_FskCallerId_Spandsp(benchmark::State& state) {
    const Samples& x = fskAudio();
    int messages = 0;
    adsi_rx_state_t* rx = adsi_rx_init(nullptr, ADSI_STANDARD_CLASS, countMessage, &messages);
    for (auto _ : state)
        blocks(x, [&](const std::int16_t* p, int n) { adsi_rx(rx, p, n); });
    adsi_rx_free(rx);
    state.counters["messages"] = messages / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

void BM_FskBits_Ours(benchmark::State& state) {
    const Samples& x = fskAudio();
    FskDemodulator d(FskStandard::Bell202);
    int ones = 0;
    for (auto _ : state)
        blocks(x, [&](const std::int16_t* p, int n) {
            d.feed({p, static_cast<std::size_t>(n)}, [&](int bit) { ones += bit; });
        });
    benchmark::DoNotOptimize(ones);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

void countBit(void* user, int bit) {
    *static_cast<int*>(user) += bit > 0;
}

void BM_FskBits_Spandsp(benchmark::State& state) {
    const Samples& x = fskAudio();
    int ones = 0;
    fsk_rx_state_t* rx =
        fsk_rx_init(nullptr, &preset_fsk_specs[FSK_BELL202], FSK_FRAME_MODE_SYNC, countBit, &ones);
    for (auto _ : state)
        blocks(x, [&](const std::int16_t* p, int n) { fsk_rx(rx, p, n); });
    fsk_rx_free(rx);
    benchmark::DoNotOptimize(ones);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

void BM_Receiver_AllOn(benchmark::State& state) {
    const Samples& x = fskAudio();
    CallerIdReceiver rx;
    CallerIdEvent e;
    for (auto _ : state)
        blocks(x, [&](const std::int16_t* p, int n) {
            rx.feed({p, static_cast<std::size_t>(n)});
            while (rx.poll(e))
                benchmark::DoNotOptimize(e);
        });
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

// --- both in the same iteration: the ratio ----------------------------------------------

template <class Ours, class Theirs>
void ratio(benchmark::State& state, const Samples& x, Ours&& ours, Theirs&& theirs) {
    using Clock = std::chrono::steady_clock;
    double tOurs = 0, tTheirs = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        blocks(x, ours);
        const auto b = Clock::now();
        blocks(x, theirs);
        const auto c = Clock::now();
        tOurs += std::chrono::duration<double>(b - a).count();
        tTheirs += std::chrono::duration<double>(c - b).count();
    }
    const double n = static_cast<double>(state.iterations() * x.size());
    state.counters["ours_sps"] = n / tOurs;
    state.counters["spandsp_sps"] = n / tTheirs;
    state.counters["ratio"] = tTheirs / tOurs;
}

void BM_Dtmf_Ratio(benchmark::State& state) {
    DtmfDetector d;
    DigitEvent e;
    dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
    char buf[64];
    ratio(
        state, digitAudio(ToneType::Dtmf),
        [&](const std::int16_t* p, int n) {
            d.feed({p, static_cast<std::size_t>(n)});
            while (d.poll(e))
                benchmark::DoNotOptimize(e);
        },
        [&](const std::int16_t* p, int n) {
            dtmf_rx(rx, p, n);
            benchmark::DoNotOptimize(dtmf_rx_get(rx, buf, sizeof buf));
        });
    dtmf_rx_free(rx);
}

void BM_Mf_Ratio(benchmark::State& state) {
    MfDetector d;
    DigitEvent e;
    r2_mf_rx_state_t* rx = r2_mf_rx_init(nullptr, 1, ignoreTone, nullptr);
    ratio(
        state, digitAudio(ToneType::Mf),
        [&](const std::int16_t* p, int n) {
            d.feed({p, static_cast<std::size_t>(n)});
            while (d.poll(e))
                benchmark::DoNotOptimize(e);
        },
        [&](const std::int16_t* p, int n) { r2_mf_rx(rx, p, n); });
    r2_mf_rx_free(rx);
}

void BM_FskCallerId_Ratio(benchmark::State& state) {
    FskCallerIdReceiver ours(FskStandard::Bell202);
    FskMessageResult r;
    int messages = 0;
    adsi_rx_state_t* rx = adsi_rx_init(nullptr, ADSI_STANDARD_CLASS, countMessage, &messages);
    ratio(
        state, fskAudio(),
        [&](const std::int16_t* p, int n) {
            ours.feed({p, static_cast<std::size_t>(n)});
            while (ours.poll(r))
                benchmark::DoNotOptimize(r.error);
        },
        [&](const std::int16_t* p, int n) { adsi_rx(rx, p, n); });
    adsi_rx_free(rx);
}

void BM_FskBits_Ratio(benchmark::State& state) {
    FskDemodulator d(FskStandard::Bell202);
    int ones = 0;
    fsk_rx_state_t* rx =
        fsk_rx_init(nullptr, &preset_fsk_specs[FSK_BELL202], FSK_FRAME_MODE_SYNC, countBit, &ones);
    ratio(
        state, fskAudio(),
        [&](const std::int16_t* p, int n) {
            d.feed({p, static_cast<std::size_t>(n)}, [&](int bit) { ones += bit; });
        },
        [&](const std::int16_t* p, int n) { fsk_rx(rx, p, n); });
    fsk_rx_free(rx);
    benchmark::DoNotOptimize(ones);
}

} // namespace

BENCHMARK(BM_Dtmf_Ours);
BENCHMARK(BM_Dtmf_Spandsp);
BENCHMARK(BM_Dtmf_Ratio);
BENCHMARK(BM_Mf_Ours);
BENCHMARK(BM_Mf_Spandsp);
BENCHMARK(BM_Mf_Ratio);
BENCHMARK(BM_FskCallerId_Ours);
BENCHMARK(BM_FskCallerId_Spandsp);
BENCHMARK(BM_FskCallerId_Ratio);
BENCHMARK(BM_FskBits_Ours);
BENCHMARK(BM_FskBits_Spandsp);
BENCHMARK(BM_FskBits_Ratio);
BENCHMARK(BM_Receiver_AllOn);

BENCHMARK_MAIN();
