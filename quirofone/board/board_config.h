#pragma once

#include "quirofone/board/caller.h"

#include "quirofone/dsp/caller_id_signal.h"

#include <QString>

#include <cstdint>
#include <optional>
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
                                             {dsp::Signalling::V23, dsp::MessageFormat::Mdmf}};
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

struct RecordingSettings {
    QString file;     // absolute
    int fileLine = 0; // where the configuration names it, for open errors
    bool loop = false;
    // Ring cadence, counted from ringStartS into each pass of the recording; no rings at 0.
    int rings = 0;
    double ringStartS = 0.0;
    int ringOnMs = 1000;
    int ringOffMs = 4000;
};

struct PortConfig {
    enum class Source { Exchange, Recording, Idle };
    Source source = Source::Exchange;
    ExchangeSettings exchange;
    RecordingSettings recording;
};

struct BoardConfig {
    QString file; // the file it came from; empty for the embedded default
    std::vector<PortConfig> ports;

    // 4 ports, each with a simulated exchange of its own seed.
    static BoardConfig embeddedDefault();
};

} // namespace quirofone::board
