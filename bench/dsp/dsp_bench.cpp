// Throughput of our detectors and of spandsp's on the same audio, in samples per second, for
// every kind of line a port may carry.
//
// Every detector is measured on every kind of buffer (kBuffers below: an idle line, a line dense
// with tones, a noisy line, a line dense with FSK). Benchmarks are named
// <detector>/<buffer kind>/<side>: the sides "ours" and "spandsp" run alone and give their
// items_per_second; "ratio" times both in the same iteration, on the same buffer, and reports the
// counters ours_sps, spandsp_sps (samples per second) and ratio (spandsp's time over ours: above
// 1, ours is faster), and what each found in one pass (ours_found, spandsp_found: digits and
// messages), to show both decode the audio. spandsp's FSK receivers count each message of the
// fsk-dense buffer twice: its Bell 202 receiver also decodes V.23 (and the other way round),
// where ours tell the two standards apart. scripts/bench.sh sums up every benchmark with those
// three counters as "dsp <detector> <buffer kind>: ...", read off the first two parts of its
// name, so a new detector or kind of buffer needs only its entry in the tables below.

#include "quirofone/dsp/caller_id_receiver.h"
#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/dtmf_detector.h"
#include "quirofone/dsp/fsk_caller_id_receiver.h"
#include "quirofone/dsp/mf_detector.h"
#include "quirofone/dsp/noise_generator.h"
#include "quirofone/dsp/sample_rate.h"
#include "quirofone/dsp/tone_generator.h"

#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <array>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace quirofone::dsp;
using Samples = std::vector<std::int16_t>;
constexpr std::size_t kBlock = samplesFromMs(20); // as a board port delivers it
constexpr std::size_t kTenSeconds = samplesFromMs(10'000);
// The simulated exchange's noise floor, and the noise under every signal below.
constexpr double kLineNoiseDbm0 = -50.0;
constexpr double kSignalNoiseDbm0 = -45.0;

// --- the kinds of buffer, about ten seconds each -------------------------------------------

enum class Buffer { Idle, ToneDense, Noisy, FskDense };

struct BufferKind {
    Buffer buffer;
    const char* name;
};
constexpr std::array kBuffers{
    BufferKind{Buffer::Idle, "idle"},            // the line's noise floor, nothing on it
    BufferKind{Buffer::ToneDense, "tone-dense"}, // digits 100 ms on, 10 ms off: 91 % tone
    BufferKind{Buffer::Noisy, "noisy"},          // loud white noise, over every energy gate
    BufferKind{Buffer::FskDense, "fsk-dense"},   // Bell 202 and V.23 messages back to back
};

Samples noise(double dbm0, std::uint64_t seed) {
    Samples x(kTenSeconds);
    NoiseGenerator(dbm0, seed).generate(x);
    return x;
}

Samples toneDense(Signalling tones) {
    DigitGenerator g(tones);
    DigitToneOptions o;
    o.levelDbm0 = -12;
    o.onSamples = static_cast<int>(samplesFromMs(100));
    o.offSamples = static_cast<int>(samplesFromMs(10));
    g.setOptions(o);
    while (g.remainingSamples() < kTenSeconds)
        g.queue(tones == Signalling::Mf ? "1234567890ABCD#" : "1234567890*#ABCD");
    Samples x(g.remainingSamples());
    g.generate(x);
    NoiseGenerator(kSignalNoiseDbm0, 3).add(x);
    return x;
}

Samples fskDense() {
    CallerIdSignalOptions o;
    o.leadMs = 50;
    o.tailMs = 50;
    Samples x;
    for (int i = 0; x.size() < kTenSeconds; ++i) {
        const Signalling s = i % 2 ? Signalling::V23 : Signalling::Bell202;
        const auto m =
            CallerIdSignal::render("1133334444", "MARIA DA SILVA", {s, MessageFormat::Mdmf}, o);
        x.insert(x.end(), m.begin(), m.end());
    }
    NoiseGenerator(kSignalNoiseDbm0, 4).add(x);
    return x;
}

// A tone-dense buffer carries the tones the detector listens for: MF for the MF detector, DTMF
// for every other.
const Samples& audio(Buffer buffer, Signalling tones) {
    static std::map<std::pair<Buffer, Signalling>, Samples> made;
    if (buffer != Buffer::ToneDense)
        tones = Signalling::Dtmf;
    Samples& x = made[{buffer, tones}];
    if (x.empty())
        switch (buffer) {
        case Buffer::Idle:
            x = noise(kLineNoiseDbm0, 1);
            break;
        case Buffer::ToneDense:
            x = toneDense(tones);
            break;
        case Buffer::Noisy:
            x = noise(-20.0, 2);
            break;
        case Buffer::FskDense:
            x = fskDense();
            break;
        }
    return x;
}

template <class Feed> void blocks(const Samples& x, Feed& feed) {
    for (std::size_t i = 0; i < x.size(); i += kBlock)
        feed(x.data() + i, static_cast<int>(std::min(kBlock, x.size() - i)));
}

// --- the detectors: each a block feeder owning its state, counting what it found -------------

template <class Detector> struct OurDigits {
    void operator()(const std::int16_t* p, int n) {
        d.feed({p, static_cast<std::size_t>(n)});
        while (d.poll(e))
            ++found;
    }
    Detector d;
    DigitEvent e;
    std::int64_t found = 0;
};

struct SpandspDtmf {
    SpandspDtmf()
        : rx(dtmf_rx_init(nullptr, nullptr, nullptr)) {}
    ~SpandspDtmf() { dtmf_rx_free(rx); }
    void operator()(const std::int16_t* p, int n) {
        dtmf_rx(rx, p, n);
        found += static_cast<std::int64_t>(dtmf_rx_get(rx, buf, sizeof buf));
    }
    dtmf_rx_state_t* rx;
    char buf[64];
    std::int64_t found = 0;
};

void countTone(void* user, int code, int, int) {
    if (code)
        ++*static_cast<std::int64_t*>(user);
}

struct SpandspMf {
    SpandspMf()
        : rx(r2_mf_rx_init(nullptr, 1, countTone, &found)) {}
    ~SpandspMf() { r2_mf_rx_free(rx); }
    void operator()(const std::int16_t* p, int n) { r2_mf_rx(rx, p, n); }
    std::int64_t found = 0;
    r2_mf_rx_state_t* rx;
};

// Both FSK standards at once, as a port listens for them.
struct OurFsk {
    void operator()(const std::int16_t* p, int n) {
        for (FskCallerIdReceiver* rx : {&bell, &v23}) {
            rx->feed({p, static_cast<std::size_t>(n)});
            while (rx->poll(r))
                found += r.error == MessageError::None;
        }
    }
    FskCallerIdReceiver bell{Signalling::Bell202}, v23{Signalling::V23};
    FskMessageResult r;
    std::int64_t found = 0;
};

void countMessage(void* user, const uint8_t*, int) {
    ++*static_cast<std::int64_t*>(user);
}

struct SpandspFsk {
    SpandspFsk()
        : bell(adsi_rx_init(nullptr, ADSI_STANDARD_CLASS, countMessage, &found))
        , v23(adsi_rx_init(nullptr, ADSI_STANDARD_CLIP, countMessage, &found)) {}
    ~SpandspFsk() {
        adsi_rx_free(bell);
        adsi_rx_free(v23);
    }
    void operator()(const std::int16_t* p, int n) {
        adsi_rx(bell, p, n);
        adsi_rx(v23, p, n);
    }
    std::int64_t found = 0;
    adsi_rx_state_t* bell;
    adsi_rx_state_t* v23;
};

// The whole line receiver, everything on: DTMF, both FSK standards, silence.
struct OurReceiver {
    void operator()(const std::int16_t* p, int n) {
        rx.feed({p, static_cast<std::size_t>(n)});
        while (rx.poll(e))
            found += e.kind == CallerIdEventKind::Digit ||
                     (e.kind == CallerIdEventKind::CallerId && isFsk(e.callerId.signalling));
    }
    CallerIdReceiver rx;
    CallerIdEvent e;
    std::int64_t found = 0;
};

// spandsp's pieces for the same work: its DTMF receiver, its two FSK caller-ID receivers and a
// power meter for the silence.
struct SpandspReceiver {
    SpandspReceiver() { power_meter_init(&power, 6); }
    void operator()(const std::int16_t* p, int n) {
        dtmf(p, n);
        fsk(p, n);
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(power_meter_update(&power, p[i]));
        found = dtmf.found + fsk.found;
    }
    SpandspDtmf dtmf;
    SpandspFsk fsk;
    power_meter_t power;
    std::int64_t found = 0;
};

// --- one side alone, and both in the same iteration -------------------------------------------

template <class Detector> void alone(benchmark::State& state, const Samples* x) {
    Detector d;
    for (auto _ : state)
        blocks(*x, d);
    state.counters["found"] =
        static_cast<double>(d.found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * x->size()));
}

template <class Ours, class Theirs> void ratio(benchmark::State& state, const Samples* x) {
    using Clock = std::chrono::steady_clock;
    Ours ours;
    Theirs theirs;
    double tOurs = 0, tTheirs = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        blocks(*x, ours);
        const auto b = Clock::now();
        blocks(*x, theirs);
        const auto c = Clock::now();
        tOurs += std::chrono::duration<double>(b - a).count();
        tTheirs += std::chrono::duration<double>(c - b).count();
    }
    const double passes = static_cast<double>(state.iterations());
    const double n = passes * static_cast<double>(x->size());
    state.counters["ours_sps"] = n / tOurs;
    state.counters["spandsp_sps"] = n / tTheirs;
    state.counters["ratio"] = tTheirs / tOurs;
    state.counters["ours_found"] = static_cast<double>(ours.found) / passes;
    state.counters["spandsp_found"] = static_cast<double>(theirs.found) / passes;
}

// --- the detectors, each beside spandsp's ------------------------------------------------------

// `tones`: what the detector's tone-dense buffer carries.
template <class Ours, class Theirs> void registerPair(const char* name, Signalling tones) {
    for (const BufferKind& kind : kBuffers) {
        const Samples* x = &audio(kind.buffer, tones);
        const std::string prefix = std::string(name) + "/" + kind.name + "/";
        benchmark::RegisterBenchmark((prefix + "ours").c_str(), alone<Ours>, x);
        benchmark::RegisterBenchmark((prefix + "spandsp").c_str(), alone<Theirs>, x);
        benchmark::RegisterBenchmark((prefix + "ratio").c_str(), ratio<Ours, Theirs>, x);
    }
}

} // namespace

int main(int argc, char** argv) {
    registerPair<OurDigits<DtmfDetector>, SpandspDtmf>("dtmf", Signalling::Dtmf);
    registerPair<OurDigits<MfDetector>, SpandspMf>("mf", Signalling::Mf);
    registerPair<OurFsk, SpandspFsk>("fsk", Signalling::Dtmf);
    registerPair<OurReceiver, SpandspReceiver>("receiver", Signalling::Dtmf);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
