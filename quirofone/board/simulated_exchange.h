#pragma once

#include "quirofone/board/board_config.h"
#include "quirofone/board/line_source.h"

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/noise_generator.h"
#include "quirofone/dsp/ring_cadence.h"

#include <cstdint>
#include <random>
#include <vector>

namespace quirofone::board {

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

    explicit SimulatedExchange(ExchangeSettings settings);

    std::optional<SourceError> open() override;
    std::size_t read(std::span<std::int16_t> out, LineState& state) override;
    void setOffHook(bool offHook) override;

    const std::vector<PlacedCall>& placedCalls() const { return calls_; }
    std::uint64_t sampleTime() const { return now_; }
    bool callInProgress() const { return phase_ == Phase::Alerting || phase_ == Phase::Talking; }

private:
    enum class Phase { Waiting, Alerting, Talking, Cleared, OffHookIdle };

    void scheduleNextCall(std::uint64_t at);
    void startCall();
    void endCall();
    double drawPause();

    ExchangeSettings settings_;
    std::mt19937_64 random_;
    dsp::NoiseGenerator noise_;
    dsp::CallerIdSignal signal_;
    Phase phase_ = Phase::Waiting;
    bool offHook_ = false;
    std::uint64_t now_ = 0;
    std::uint64_t nextCallAt_ = 0;
    dsp::RingCadence rings_; // the current call's
    std::uint64_t alertEnd_ = 0;
    std::uint64_t talkEnd_ = 0;
    std::size_t nextSignalling_ = 0;
    std::vector<PlacedCall> calls_;
};

} // namespace quirofone::board
