/*
 * Simulates a telephone line whose clock is the count of samples read: now_ advances only in
 * read(), so the calls follow from the settings, the seed and the hook changes, not from wall
 * time. open() checks the settings and schedules the first call. read() then works in stretches,
 * spans over which the line state holds still, and has nextStretch() work out another when one
 * runs out. nextStretch() moves the phase on, starting and ending calls, while setOffHook() cuts
 * the current stretch short so that the next read sees the change.
 */
#include "quirofone/board/simulated_exchange.h"

#include "quirofone/board/source_keys.h"

#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <limits>

namespace quirofone::board {

namespace {

// The end of a stretch that only setOffHook() can finish; no sample count gets there.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
// Silence between a caller ID and the ring it precedes or follows.
constexpr std::uint64_t kCallerIdGap = dsp::samplesFromMs(700);
// Counted, like the tone gap, from the end of the first ring.
constexpr std::uint64_t kFskAfterRing = dsp::samplesFromMs(500);
// The least quiet time between the end of one call and the start of the next.
constexpr std::uint64_t kPauseAfterCall = dsp::samplesFromMs(2000);

// Has the cache fetch the lines of `samples` while other work goes on.
void askForCache(std::span<const std::int16_t> samples) {
    // Samples per 64-byte cache line: 64 / 2 = 32, so one prefetch is made for every 32 samples.
    constexpr std::size_t kLine = 64 / sizeof(std::int16_t);
    for (std::size_t k = 0; k < samples.size(); k += kLine)
        __builtin_prefetch(samples.data() + k);
}

// Rounds to the nearest millisecond for values from 0 up: 1.2346 s becomes 1234.6 + 0.5, cut to
// 1235 ms.
std::uint64_t seconds(double s) {
    return dsp::samplesFromMs(static_cast<std::int64_t>(s * 1000.0 + 0.5));
}

} // namespace

const SourceType& SimulatedExchange::type() {
    using S = ExchangeSettings;
    using dsp::MessageFormat;
    using dsp::Signalling;
    const std::vector<std::pair<const char*, CallerIdTiming>> timings{
        {"before_ring", CallerIdTiming::BeforeFirstRing},
        {"after_first_ring", CallerIdTiming::AfterFirstRing}};
    static const SourceDefinition<S> type({
        "exchange",
        "a simulated exchange: it calls now and then, rings and sends the caller ID as audio "
        "over noise",
        {
            keys::choiceList<S, dsp::SignalKind>(
                "signalling", &S::signallings,
                {{"dtmf", {Signalling::Dtmf}},
                 {"mf", {Signalling::Mf}},
                 {"bell202", {Signalling::Bell202, MessageFormat::Mdmf}},
                 {"bell202_sdmf", {Signalling::Bell202, MessageFormat::Sdmf}},
                 {"v23", {Signalling::V23, MessageFormat::Mdmf}},
                 {"ntt", {Signalling::Ntt, MessageFormat::Mdmf}}},
                "sinalização", "taken in turn, one a call"),
            keys::number<S>("interval_min", &S::intervalMinS, 1, 86400,
                            "seconds from call start to call start, drawn uniformly"),
            keys::number<S>("interval_max", &S::intervalMaxS, 1, 86400, "at least interval_min"),
            keys::optionalNumber<S>("first_call", &S::firstCallS, 0, 86400,
                                    "drawn as the intervals are", "seconds to the first call"),
            keys::unsignedInteger<S>("seed", &S::seed, "the port number", "the calls' sequence"),
            keys::number<S>("noise", &S::noiseDbm0, -120, -10, "the line's noise, dBm0"),
            keys::number<S>("level", &S::levelDbm0, -50, 0,
                            "caller-ID level, dBm0: each tone of a pair, or the FSK carrier"),
            keys::number<S>("twist", &S::twistDb, -20, 20,
                            "tone caller ID: high tone minus low tone, dB"),
            keys::integer<S>("rings", &S::rings, 1, 50, "an unanswered call stops after these"),
            keys::integer<S>("ring_on", &S::ringOnMs, 100, 10000, "ring cadence, ms"),
            keys::integer<S>("ring_off", &S::ringOffMs, 100, 20000, "pause between rings, ms"),
            keys::number<S>("talk", &S::talkS, 1, 86400,
                            "seconds until an answered caller hangs up"),
            keys::choice<S, CallerIdTiming>("tone_cid", &S::toneTiming, timings,
                                            "where a DTMF or MF caller ID goes"),
            keys::choice<S, CallerIdTiming>("fsk_cid", &S::fskTiming, timings,
                                            "where an FSK caller ID goes"),
        },
        [](const S& s, const StartContext&) { return std::make_unique<SimulatedExchange>(s); },
        [](S& s, const SectionContext& context) {
            // Ports left without a seed key get different call sequences, since each starts from
            // its own number.
            s.seed = static_cast<std::uint64_t>(context.port);
            s.callers = context.callers;
        },
        [](const S& s, const IniDocument::Section& section) -> std::optional<SectionFault> {
            if (s.intervalMinS <= s.intervalMaxS)
                return std::nullopt;
            // interval_max may be unwritten and still be too small, when interval_min exceeds its
            // default; the fault then points at the section's line.
            const auto* e = section.find(QStringLiteral("interval_max"));
            return SectionFault{e ? e->line : section.line,
                                QStringLiteral("interval_max é menor que interval_min")};
        },
    });
    return type;
}

// noise_ reads the parameter and random_ the member, so noise_ has to be initialised before
// settings_ takes the parameter's contents and random_ after; the declaration order in the class
// decides this. The noise gets a seed of its own: seed 3 gives 3 * 7919 + 1 = 23758.
SimulatedExchange::SimulatedExchange(ExchangeSettings settings)
    : noise_(settings.noiseDbm0, settings.seed * 7919 + 1)
    , settings_(std::move(settings))
    , random_(settings_.seed) {
    // Runs parallel to settings_.callers, index for index, so that startCall() need not convert
    // text at each call.
    keyTexts_.reserve(settings_.callers.size());
    for (const Caller& c : settings_.callers)
        keyTexts_.push_back(
            {c.number.toLatin1().toStdString(), lineName(c.name).toLatin1().toStdString()});
}

// Must succeed before the first read: startCall() takes remainders by the sizes of both lists, and
// an empty one would divide by zero.
std::optional<SourceError> SimulatedExchange::open() {
    if (settings_.signallings.empty())
        return SourceError{ResultCode::SourceError, 0,
                           QStringLiteral("nenhuma sinalização de identificação configurada")};
    if (settings_.callers.empty())
        return SourceError{ResultCode::SourceError, 0,
                           QStringLiteral("nenhum chamador configurado")};
    // A configured first call takes no draw from random_, so with the same seed the later draws
    // shift by one.
    scheduleNextCall(now_ + seconds(settings_.firstCallS ? *settings_.firstCallS : drawPause()));
    return std::nullopt;
}

double SimulatedExchange::drawPause() {
    // Drawn by hand from the generator's bits: the standard distributions differ between
    // libraries, and a seed must give the same calls everywhere.
    const double unit = static_cast<double>(random_() >> 11) * 0x1.0p-53;
    // unit lies in [0, 1): with 10 and 30 s, a unit of 0.25 gives 15 s.
    return settings_.intervalMinS + unit * (settings_.intervalMaxS - settings_.intervalMinS);
}

void SimulatedExchange::scheduleNextCall(std::uint64_t at) {
    phase_ = offHook_ ? Phase::OffHookIdle : Phase::Waiting;
    // At least one sample ahead, so that the waiting stretch is not empty, even with first_call at
    // 0.
    nextCallAt_ = std::max(at, now_ + 1);
}

void SimulatedExchange::startCall() {
    PlacedCall call;
    // One draw picks the caller here and endCall() makes one for the interval; adding or
    // reordering draws changes the calls a seed gives.
    const std::size_t who = random_() % settings_.callers.size();
    call.caller = settings_.callers[who];
    call.kind = settings_.signallings[nextSignalling_++ % settings_.signallings.size()];
    call.startSample = now_;

    CallerIdAudioKey key;
    key.number = keyTexts_[who].number;
    // Tone forms and NTT carry no name.
    if (dsp::carriesName(call.kind))
        key.name = keyTexts_[who].name;
    key.kind = call.kind;
    key.levelDbm0 = settings_.levelDbm0;
    key.twistDb = settings_.twistDb;
    key.numberAbsence = dsp::AbsenceReason::Private;
    signal_ = RenderedCallerIds::shared().get(key);
    // A view of what is still to be played; signal_ keeps the audio alive under it.
    signalLeft_ = *signal_;
    const std::uint64_t signalSamples = signal_->size();

    const auto timing =
        dsp::isFsk(call.kind.signalling) ? settings_.fskTiming : settings_.toneTiming;
    std::uint64_t ringStart = now_;
    if (timing == CallerIdTiming::BeforeFirstRing) {
        call.callerIdStart = now_;
        // A 1000 ms signal sent first puts the first ring 1700 ms after the call's start.
        ringStart = now_ + signalSamples + kCallerIdGap;
    } else {
        // With ring_on at 1000 ms, an FSK signal starts 1500 ms into the call and a tone signal
        // 1700 ms.
        call.callerIdStart = now_ + dsp::samplesFromMs(settings_.ringOnMs) +
                             (dsp::isFsk(call.kind.signalling) ? kFskAfterRing : kCallerIdGap);
    }
    rings_ = dsp::RingCadence(ringStart, settings_.rings, settings_.ringOnMs, settings_.ringOffMs);
    callerIdStart_ = call.callerIdStart;
    call.callerIdEnd = call.callerIdStart + signalSamples;
    // A caller ID that outlasts the rings is still played whole before the call is given up.
    alertEnd_ = std::max(rings_.end(), call.callerIdEnd + kCallerIdGap);
    // From here calls_.back() is the current call, which read(), setOffHook() and endCall()
    // update.
    calls_.push(std::move(call));
    ++callsPlaced_;
    phase_ = Phase::Alerting;
}

void SimulatedExchange::dropSignal() {
    // The span first: it points into the audio the handle keeps.
    signalLeft_ = {};
    signal_.reset();
}

// Also reached with no call in progress, when a line that was idle off hook is hung up. An
// endSample of 0 marks a call still open, so the end of an earlier call is not overwritten.
void SimulatedExchange::endCall() {
    dropSignal();
    if (!calls_.empty() && calls_.back().endSample == 0)
        calls_.back().endSample = now_;
    // The interval runs from the start of one call to the start of the next; a call still going
    // when the next is due holds it back until a short pause after it ends.
    const std::uint64_t lastStart = calls_.empty() ? now_ : calls_.back().startSample;
    // A call begun at 0 s with a 10 s interval drawn: if it ends at 9 s the next starts at 11 s,
    // if it ends at 5 s, at 10 s.
    scheduleNextCall(std::max(lastStart + seconds(drawPause()), now_ + kPauseAfterCall));
}

// The order of the tests matters: a call started here falls through to the alerting case below
// with its times set. The end chosen must lie past now_, because an empty stretch makes read()
// return 0, which Port::process() takes for a source with nothing yet.
void SimulatedExchange::nextStretch() {
    if ((phase_ == Phase::Waiting) && now_ >= nextCallAt_)
        startCall();
    if (phase_ == Phase::Alerting && now_ >= alertEnd_)
        endCall();
    if (phase_ == Phase::Talking && now_ >= talkEnd_)
        phase_ = Phase::Cleared;

    std::uint64_t until = kNever;
    switch (phase_) {
    case Phase::Waiting:
        until = nextCallAt_;
        break;
    case Phase::Alerting: {
        until = std::min(alertEnd_, rings_.nextChange(now_));
        // Counts only while still ahead: a start already passed would put the stretch's end behind
        // now_, and the unsigned subtraction in read() would wrap round.
        if (now_ < callerIdStart_)
            until = std::min(until, callerIdStart_);
        break;
    }
    case Phase::Talking:
        until = talkEnd_;
        break;
    // The caller has gone or no call can come in; either way the line stays so until it is hung
    // up.
    case Phase::Cleared:
    case Phase::OffHookIdle:
        break;
    }
    stretchEnd_ = until;
    stretchState_.ringing = phase_ == Phase::Alerting && rings_.ringingAt(now_);
    stretchState_.connected = phase_ == Phase::Talking;
    // A ring change in mid-signal only begins another stretch; playing resumes from what
    // signalLeft_ still holds.
    stretchSignal_ = phase_ == Phase::Alerting && now_ >= callerIdStart_ && !signalLeft_.empty();
}

std::size_t SimulatedExchange::read(std::span<std::int16_t> out, LineState& state) {
    if (out.empty())
        return 0;
    if (now_ >= stretchEnd_)
        nextStretch();
    // Stops at the stretch's end, since one LineState covers the whole block: asked for 160
    // samples with 100 left, it returns 100, and the caller reads again for the rest.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), stretchEnd_ - now_));
    const auto block = out.first(n);
    state = stretchState_;

    std::size_t made = 0;
    if (stretchSignal_) {
        made = std::min(block.size(), signalLeft_.size());
        // The caller-ID audio is read a block at a time, with every other port's work between
        // two blocks, and would never be in the cache when its block comes: the next block's
        // is asked for once this one is mixed, and this one's again (it may have been pushed
        // out since) before the mix.
        askForCache(signalLeft_.first(made));
        noise_.mix(signalLeft_.first(made), block);
        signalLeft_ = signalLeft_.subspan(made);
        askForCache(signalLeft_.first(std::min(signalLeft_.size(), block.size())));
        if (signalLeft_.empty()) {
            // Set only once the last sample is out; answering or hanging up earlier drops the
            // signal and leaves this unset.
            calls_.back().callerIdComplete = true;
            // The stretch may go on after the signal, and its later blocks are noise alone.
            stretchSignal_ = false;
        }
    }
    // Fills what the signal did not: with 40 signal samples left in a block of 160, the last 120
    // are noise.
    noise_.generate(block.subspan(made));
    now_ += n;
    return n;
}

void SimulatedExchange::setOffHook(bool offHook) {
    offHook_ = offHook;
    // Without this, an off-hook stretch ending at kNever would hide the hang-up from read().
    stretchEnd_ = now_; // the line changes from here on
    if (offHook) {
        if (phase_ == Phase::Alerting) {
            calls_.back().answered = true;
            // Answering cuts off a caller ID that is still playing or has yet to start.
            dropSignal();
            phase_ = Phase::Talking;
            // At least one sample, so that the talking stretch is not empty.
            talkEnd_ = now_ + std::max<std::uint64_t>(seconds(settings_.talkS), 1);
        } else if (phase_ == Phase::Waiting) {
            // No call starts in this phase; hanging up goes through endCall(), which draws a new
            // interval.
            phase_ = Phase::OffHookIdle;
        }
        return;
    }
    // Hanging up ends whatever call there is, also one that is still ringing.
    if (phase_ != Phase::Waiting)
        endCall();
}

} // namespace quirofone::board
