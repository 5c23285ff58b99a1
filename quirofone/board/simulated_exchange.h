#pragma once

#include "quirofone/board/bounded_history.h"
#include "quirofone/board/caller.h"
#include "quirofone/board/line_source.h"
#include "quirofone/board/rendered_caller_ids.h"
#include "quirofone/board/source_type.h"

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/noise_generator.h"
#include "quirofone/dsp/ring_cadence.h"

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace quirofone::board {

// Where the caller ID goes within a call.
enum class CallerIdTiming {
    BeforeFirstRing, // the tone forms, as Brazilian exchanges send them
    AfterFirstRing,  // FSK, in the pause between the first and second ring
};

struct ExchangeSettings {
    // The calls take these signallings in turn.
    std::vector<dsp::SignalKind> signallings{{dsp::Signalling::Dtmf},
                                             {dsp::Signalling::Mf},
                                             {dsp::Signalling::Bell202, dsp::MessageFormat::Mdmf},
                                             {dsp::Signalling::V23, dsp::MessageFormat::Mdmf},
                                             {dsp::Signalling::Ntt, dsp::MessageFormat::Mdmf}};
    // Time from the start of one call to the start of the next, drawn uniformly; a call still
    // going then holds the next back until shortly after it ends.
    double intervalMinS = 20.0;
    double intervalMaxS = 40.0;
    // Time to the first call; drawn like any pause when not set.
    std::optional<double> firstCallS;
    std::uint64_t seed = 1;
    double noiseDbm0 = -50.0;
    // Caller-ID level (each tone of a pair, or the FSK carrier) and, for tones, the high tone's
    // level minus the low tone's.
    double levelDbm0 = -10.0;
    double twistDb = 0.0;
    int rings = 5; // an unanswered call stops after these
    int ringOnMs = 1000;
    int ringOffMs = 4000;
    double talkS = 60.0; // an answered caller hangs up after this
    CallerIdTiming toneTiming = CallerIdTiming::BeforeFirstRing;
    CallerIdTiming fskTiming = CallerIdTiming::AfterFirstRing;
    std::vector<Caller> callers = builtInCallers();
};

// A line from a simulated exchange: after a pause it places a call, rings with the configured
// cadence and sends the caller ID as audio in the call's signalling, over noise. A call nobody
// answers stops after its rings; an answered one lasts until the caller hangs up (the loop
// current drops) or the port hangs up. No call is placed while the port is off hook.
class SimulatedExchange final : public LineSource {
public:
    // What the exchange sent, for whoever checks what the board made of it.
    struct PlacedCall {
        Caller caller;
        dsp::SignalKind kind;
        std::uint64_t startSample = 0;   // the call began (sample time of this source)
        std::uint64_t callerIdStart = 0; // the caller-ID audio began
        std::uint64_t callerIdEnd = 0;   // ... and ended
        bool callerIdComplete = false;   // false when the port answered before it ended
        bool answered = false;
        std::uint64_t endSample = 0; // the call ended; 0 while it lasts
    };

    // `source=exchange`: its keys, and how its section becomes a simulated exchange.
    static const SourceType& type();

    explicit SimulatedExchange(ExchangeSettings settings);

    std::optional<SourceError> open() override;
    std::size_t read(std::span<std::int16_t> out, LineState& state) override;
    void setOffHook(bool offHook) override;

    // The calls placed, the latest kKeptCalls of them (two hours of the built-in traffic): an
    // exchange that runs for days takes no more memory on its last day than on its second.
    static constexpr std::size_t kKeptCalls = 256;
    const BoundedHistory<PlacedCall>& placedCalls() const { return calls_; }
    // Sets the room for those aside now, for whoever needs the memory to stay flat from here on
    // (bench/soak); the room otherwise grows as calls come.
    void reserveCallHistory() { calls_.reserve(); }
    // Every call placed, those no longer kept included.
    std::uint64_t callsPlaced() const { return callsPlaced_; }
    std::uint64_t sampleTime() const { return now_; }
    bool callInProgress() const { return phase_ == Phase::Alerting || phase_ == Phase::Talking; }

private:
    enum class Phase { Waiting, Alerting, Talking, Cleared, OffHookIdle };

    void nextStretch();
    void scheduleNextCall(std::uint64_t at);
    void startCall();
    void endCall();
    // Lets go of the current call's caller-ID audio and of what was left of it to play.
    void dropSignal();
    double drawPause();

    // What read() needs at every block comes first, beside the object's start, so that a block
    // touches as few of its cache lines as can be: a board goes through all its ports in turn,
    // and each port's line is cold again when its turn comes.
    dsp::NoiseGenerator noise_;
    std::uint64_t now_ = 0;
    // The line up to the next change of phase, of the ring state or of the caller ID is one
    // stretch, worked out when it begins rather than at every block.
    std::uint64_t stretchEnd_ = 0;
    // The current call's caller-ID audio still to go out (held by signal_).
    std::span<const std::int16_t> signalLeft_;
    LineState stretchState_;
    bool stretchSignal_ = false; // the caller ID plays in it
    // Then what a new stretch is worked out from, in the cache lines after those: the rest of
    // the object (the random generator's state alone is 2.5 KiB) is only read as a call begins
    // or ends.
    Phase phase_ = Phase::Waiting;
    bool offHook_ = false;
    std::uint64_t nextCallAt_ = 0;
    dsp::RingCadence rings_; // the current call's
    std::uint64_t alertEnd_ = 0;
    std::uint64_t talkEnd_ = 0;
    std::uint64_t callerIdStart_ = 0; // the current call's caller ID begins

    ExchangeSettings settings_;
    std::mt19937_64 random_;
    RenderedCallerIds::Audio signal_;
    std::size_t nextSignalling_ = 0;
    BoundedHistory<PlacedCall> calls_{kKeptCalls};
    // Each caller's number and name as the caller-ID audio is keyed by, the name in the form the
    // line carries it: made once, not converted again at every call.
    struct KeyText {
        std::string number, name;
    };
    std::vector<KeyText> keyTexts_;
    std::uint64_t callsPlaced_ = 0;
};

} // namespace quirofone::board
