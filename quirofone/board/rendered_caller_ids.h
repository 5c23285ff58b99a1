#pragma once

// Caller-ID audio for the simulated exchanges, rendered once per distinct signal and shared by
// every exchange in the process (all on the board's one thread). A board's exchanges send the same
// few callers in the same few signallings over and over, and copying a rendered signal costs a
// small part of synthesising it sample by sample, so a busy day of calls costs the line simulation
// little more than a quiet one. The room is bounded: once it is taken, further signals are rendered
// for their call alone (the same audio, not kept), so a configuration with many callers cannot grow
// it without end.

#include "quirofone/dsp/caller_id_signal.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace quirofone::board {

// What one exchange's caller ID is made of.
struct CallerIdAudioKey {
    std::string number;
    std::string name;
    dsp::SignalKind kind;
    double levelDbm0 = -10.0;
    double twistDb = 0.0;
    dsp::AbsenceReason numberAbsence = dsp::AbsenceReason::Unavailable;

    friend bool operator<(const CallerIdAudioKey& a, const CallerIdAudioKey& b) {
        return std::tie(a.number, a.name, a.kind, a.levelDbm0, a.twistDb, a.numberAbsence) <
               std::tie(b.number, b.name, b.kind, b.levelDbm0, b.twistDb, b.numberAbsence);
    }
};

class RenderedCallerIds {
public:
    using Audio = std::shared_ptr<const std::vector<std::int16_t>>;

    // The one all exchanges share: room for a few hundred signals, a few MiB.
    static RenderedCallerIds& shared();

    explicit RenderedCallerIds(std::size_t maxSamples);

    // The signal's whole audio, as dsp::CallerIdSignal::render() makes it.
    Audio get(const CallerIdAudioKey& key);
    // Samples kept so far.
    std::size_t keptSamples() const;

private:
    const std::size_t maxSamples_;
    std::map<CallerIdAudioKey, Audio> kept_;
    std::size_t samples_ = 0;
};

} // namespace quirofone::board
