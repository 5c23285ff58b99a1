// Throughput of our detectors and of spandsp's on the same audio, in samples per second.
//
// Each pair runs in one process on one buffer. Benchmarks are named <detector>/<buffer kind>/<side>:
// the sides "ours" and "spandsp" run alone and give their items_per_second; "ratio" times both
// in the same iteration and reports the counters ours_sps, spandsp_sps (samples per second) and
// ratio (spandsp's time over ours: above 1, ours is faster). scripts/bench.sh sums up every
// benchmark with those three counters as "dsp <detector> <buffer kind>: ...", read off the
// first two parts of its name, so a new detector or kind of buffer needs only its registrations.

#include "quirofone/dsp/caller_id_receiver.h"
#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/dtmf_detector.h"
#include "quirofone/dsp/fsk_caller_id_receiver.h"
#include "quirofone/dsp/mf_detector.h"
#include "quirofone/dsp/sample_rate.h"
#include "quirofone/dsp/tone_generator.h"

#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <chrono>
#include <vector>

namespace {

using namespace quirofone::dsp;
using Samples = std::vector<std::int16_t>;
constexpr std::size_t kBlock = samplesFromMs(20); // as a board port delivers it
constexpr std::size_t kTenSeconds = samplesFromMs(10'000);

// Ten seconds of digits with noise under them.
const Samples& digitAudio(Signalling type) {
    static Samples dtmf, mf;
    Samples& x = type == Signalling::Dtmf ? dtmf : mf;
    if (x.empty()) {
        DigitGenerator g(type);
        DigitToneOptions o;
        o.levelDbm0 = -12;
        o.onSamples = o.offSamples = static_cast<int>(samplesFromMs(50));
        g.setOptions(o);
        while (g.remainingSamples() < kTenSeconds)
            g.queue(type == Signalling::Dtmf ? "1234567890*#ABCD" : "1234567890ABCD#");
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
        while (x.size() < kTenSeconds) {
            const auto m = CallerIdSignal::render("1133334444", "MARIA DA SILVA",
                                                  {Signalling::Bell202, MessageFormat::Mdmf}, o);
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

// --- the receivers: each a block feeder owning its state, the audio it is measured on beside it

template <class Detector, Signalling kType> struct OurDigits {
    static const Samples& audio() { return digitAudio(kType); }
    void operator()(const std::int16_t* p, int n) {
        d.feed({p, static_cast<std::size_t>(n)});
        while (d.poll(e))
            benchmark::DoNotOptimize(e);
    }
    Detector d;
    DigitEvent e;
};
using OurDtmf = OurDigits<DtmfDetector, Signalling::Dtmf>;
using OurMf = OurDigits<MfDetector, Signalling::Mf>;

struct SpandspDtmf {
    static const Samples& audio() { return digitAudio(Signalling::Dtmf); }
    SpandspDtmf()
        : rx(dtmf_rx_init(nullptr, nullptr, nullptr)) {}
    ~SpandspDtmf() { dtmf_rx_free(rx); }
    void operator()(const std::int16_t* p, int n) {
        dtmf_rx(rx, p, n);
        benchmark::DoNotOptimize(dtmf_rx_get(rx, buf, sizeof buf));
    }
    dtmf_rx_state_t* rx;
    char buf[64];
};

void ignoreTone(void*, int, int, int) {}

struct SpandspMf {
    static const Samples& audio() { return digitAudio(Signalling::Mf); }
    SpandspMf()
        : rx(r2_mf_rx_init(nullptr, 1, ignoreTone, nullptr)) {}
    ~SpandspMf() { r2_mf_rx_free(rx); }
    void operator()(const std::int16_t* p, int n) { r2_mf_rx(rx, p, n); }
    r2_mf_rx_state_t* rx;
};

struct OurFskCallerId {
    static const Samples& audio() { return fskAudio(); }
    void operator()(const std::int16_t* p, int n) {
        rx.feed({p, static_cast<std::size_t>(n)});
        while (rx.poll(r))
            messages += r.error == MessageError::None;
    }
    FskCallerIdReceiver rx{Signalling::Bell202};
    FskMessageResult r;
    int messages = 0;
};

void countMessage(void* user, const uint8_t*, int) {
    ++*static_cast<int*>(user);
}

struct SpandspFskCallerId {
    static const Samples& audio() { return fskAudio(); }
    SpandspFskCallerId()
        : rx(adsi_rx_init(nullptr, ADSI_STANDARD_CLASS, countMessage, &messages)) {}
    ~SpandspFskCallerId() { adsi_rx_free(rx); }
    void operator()(const std::int16_t* p, int n) { adsi_rx(rx, p, n); }
    int messages = 0;
    adsi_rx_state_t* rx;
};

struct OurFskBits {
    static const Samples& audio() { return fskAudio(); }
    void operator()(const std::int16_t* p, int n) {
        d.feed({p, static_cast<std::size_t>(n)}, [this](int bit) { ones += bit; });
    }
    FskDemodulator d{Signalling::Bell202};
    int ones = 0;
};

void countBit(void* user, int bit) {
    *static_cast<int*>(user) += bit > 0;
}

struct SpandspFskBits {
    static const Samples& audio() { return fskAudio(); }
    SpandspFskBits()
        : rx(fsk_rx_init(nullptr, &preset_fsk_specs[FSK_BELL202], FSK_FRAME_MODE_SYNC, countBit,
                         &ones)) {}
    ~SpandspFskBits() { fsk_rx_free(rx); }
    void operator()(const std::int16_t* p, int n) { fsk_rx(rx, p, n); }
    int ones = 0;
    fsk_rx_state_t* rx;
};

struct OurReceiver {
    static const Samples& audio() { return fskAudio(); }
    void operator()(const std::int16_t* p, int n) {
        rx.feed({p, static_cast<std::size_t>(n)});
        while (rx.poll(e))
            benchmark::DoNotOptimize(e);
    }
    CallerIdReceiver rx;
    CallerIdEvent e;
};

// Receivers that count whole messages report them per pass, to show both decode the audio.
template <class Receiver> void reportMessages(benchmark::State& state, const Receiver& r) {
    if constexpr (requires { r.messages; })
        state.counters["messages"] = r.messages / static_cast<double>(state.iterations());
}

// --- one receiver per benchmark ----------------------------------------------------------

template <class Receiver> void BM_Alone(benchmark::State& state) {
    const Samples& x = Receiver::audio();
    Receiver r;
    for (auto _ : state)
        blocks(x, r);
    reportMessages(state, r);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}

// --- both in the same iteration: the ratio ----------------------------------------------

template <class Ours, class Theirs> void BM_Ratio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Samples& x = Ours::audio();
    Ours ours;
    Theirs theirs;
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

} // namespace

BENCHMARK(BM_Alone<OurDtmf>)->Name("dtmf/tone-dense/ours");
BENCHMARK(BM_Alone<SpandspDtmf>)->Name("dtmf/tone-dense/spandsp");
BENCHMARK(BM_Ratio<OurDtmf, SpandspDtmf>)->Name("dtmf/tone-dense/ratio");
BENCHMARK(BM_Alone<OurMf>)->Name("mf/tone-dense/ours");
BENCHMARK(BM_Alone<SpandspMf>)->Name("mf/tone-dense/spandsp");
BENCHMARK(BM_Ratio<OurMf, SpandspMf>)->Name("mf/tone-dense/ratio");
BENCHMARK(BM_Alone<OurFskCallerId>)->Name("fsk-caller-id/fsk-dense/ours");
BENCHMARK(BM_Alone<SpandspFskCallerId>)->Name("fsk-caller-id/fsk-dense/spandsp");
BENCHMARK(BM_Ratio<OurFskCallerId, SpandspFskCallerId>)->Name("fsk-caller-id/fsk-dense/ratio");
BENCHMARK(BM_Alone<OurFskBits>)->Name("fsk-bits/fsk-dense/ours");
BENCHMARK(BM_Alone<SpandspFskBits>)->Name("fsk-bits/fsk-dense/spandsp");
BENCHMARK(BM_Ratio<OurFskBits, SpandspFskBits>)->Name("fsk-bits/fsk-dense/ratio");
// The whole line receiver, everything on; spandsp has no counterpart.
BENCHMARK(BM_Alone<OurReceiver>)->Name("receiver/fsk-dense/ours");

BENCHMARK_MAIN();
