#include "quirofone/dsp/caller_id_receiver.h"

#include "quirofone/dsp/dtmf_detector.h"
#include "quirofone/dsp/fixed_queue.h"
#include "quirofone/dsp/fsk_mark_gate.h"
#include "quirofone/dsp/fsk_modem_receiver.h"
#include "quirofone/dsp/mf_detector.h"
#include "quirofone/dsp/ring_detector.h"
#include "quirofone/dsp/sample_rate.h"
#include "quirofone/dsp/silence_detector.h"
#include "quirofone/dsp/tone_caller_id_parser.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <variant>

namespace quirofone::dsp {

namespace {

// Audio is handed to the detectors in chunks of this many samples of the receiver's own clock,
// so that no detector's own small queue can fill up within one chunk and the events of
// different detectors can be put in time order. A chunk's events are handed out when the chunk
// is whole, never before, so how the audio is cut into blocks changes neither what comes out
// nor its order. One board tick (20 ms) long: a board that feeds ticks waits for nothing.
constexpr std::size_t kChunk = CallerIdReceiver::kChunkSamples;

DigitDetectorSettings digitSettings(const CallerIdReceiverSettings& s) {
    return {s.twist1Db, s.marginDb, s.silenceThresholdDbm0};
}

MfDetectorSettings mfSettings(const CallerIdReceiverSettings& s) {
    MfDetectorSettings m;
    static_cast<DigitDetectorSettings&>(m) = digitSettings(s);
    m.frequencies = s.mfFrequencies;
    return m;
}

ToneCallerIdParser::Settings parserSettings(const CallerIdReceiverSettings& s) {
    return {s.toneSignalling == Signalling::Mf ? Signalling::Mf : Signalling::Dtmf, s.categoryDigit,
            samplesFromMs(s.interDigitTimeoutMs)};
}

SilenceSettings silenceSettings(const CallerIdReceiverSettings& s) {
    return {s.silenceThresholdDbm0, s.silenceOnMs, s.silenceOffMs};
}

} // namespace

const char* toString(CallerIdEventKind k) {
    switch (k) {
    case CallerIdEventKind::Digit:
        return "digit";
    case CallerIdEventKind::CallerId:
        return "caller-id";
    case CallerIdEventKind::MalformedMessage:
        return "malformed";
    case CallerIdEventKind::MessageWaiting:
        return "message-waiting";
    case CallerIdEventKind::SilenceOn:
        return "silence-on";
    case CallerIdEventKind::SilenceOff:
        return "silence-off";
    case CallerIdEventKind::Ring:
        return "ring";
    }
    return "?";
}

struct CallerIdReceiver::Impl {
    Impl(const CallerIdReceiverSettings& s, std::size_t eventCapacity)
        : settings(s)
        , digitDetector(makeDigitDetector(s))
        , parser(parserSettings(s))
        , fskGate(s.fskMinLevelDbm0)
        , bell(Signalling::Bell202, s.fskMinLevelDbm0)
        , v23(Signalling::V23, s.fskMinLevelDbm0)
        , silence(silenceSettings(s))
        , ring(samplesFromMs(s.ringDebounceMs))
        , events(eventCapacity) {}

    using DigitDetector = std::variant<DtmfDetector, MfDetector>;
    static DigitDetector makeDigitDetector(const CallerIdReceiverSettings& s) {
        if (s.toneSignalling == Signalling::Mf)
            return DigitDetector(std::in_place_type<MfDetector>, mfSettings(s));
        return DigitDetector(std::in_place_type<DtmfDetector>, digitSettings(s));
    }

    // Part of a chunk, up to its end at most; endChunk() when the chunk is whole.
    void feedPart(std::span<const std::int16_t> x);
    void endChunk();
    void feedFsk(std::span<const std::int16_t> x);
    void collectFsk(FskModemReceiver& rx);
    void add(CallerIdEvent&& e) {
        if (chunkCount < chunkEvents.size())
            chunkEvents[chunkCount++] = std::move(e);
    }

    CallerIdReceiverSettings settings;
    // Only the detector of the digits listened for is made.
    DigitDetector digitDetector;
    ToneCallerIdParser parser;
    // One mark gate for both modems' receivers.
    FskMarkGate fskGate;
    FskModemReceiver bell, v23;
    SilenceDetector silence;
    RingDetector ring;
    detail::FixedQueue<CallerIdEvent, 0> events;
    std::array<CallerIdEvent, kChunkEvents> chunkEvents;
    std::size_t chunkCount = 0;
    bool digitsHeld = false; // for the current chunk
    std::uint64_t time = 0;
    // Sample times at which the digit detectors and the FSK receivers last restarted their own
    // clocks.
    std::uint64_t digitBase = 0, fskBase = 0;
};

void CallerIdReceiver::Impl::feedFsk(std::span<const std::int16_t> x) {
    while (!x.empty()) {
        const std::size_t n = fskGate.feed(x);
        bell.follow(fskGate, x.first(n));
        v23.follow(fskGate, x.first(n));
        x = x.subspan(n);
    }
}

void CallerIdReceiver::Impl::collectFsk(FskModemReceiver& rx) {
    // A result is large (texts and the raw message): made only when there is one.
    while (rx.pending()) {
        FskMessageResult r;
        rx.poll(r);
        CallerIdEvent e;
        e.sample = fskBase + r.sample;
        e.signalling = r.signalling;
        if (r.error == MessageError::None && r.type == MessageType::MessageWaiting) {
            e.kind = CallerIdEventKind::MessageWaiting;
            e.messageWaiting = std::move(r.messageWaiting);
        } else if (r.error == MessageError::None) {
            e.kind = CallerIdEventKind::CallerId;
            e.callerId = std::move(r.callerId);
        } else {
            e.kind = CallerIdEventKind::MalformedMessage;
            e.error = r.error;
        }
        add(std::move(e));
    }
}

void CallerIdReceiver::Impl::feedPart(std::span<const std::int16_t> x) {
    DigitEvent d;
    auto digits = [&](auto& detector) {
        detector.feed(x);
        while (detector.poll(d)) {
            const std::uint64_t onset = digitBase + d.onset;
            CallerIdEvent e;
            e.kind = CallerIdEventKind::Digit;
            e.sample = onset;
            e.digit = d.digit;
            add(std::move(e));
            if (auto id = parser.digit(d.digit, onset)) {
                CallerIdEvent c;
                c.kind = CallerIdEventKind::CallerId;
                c.sample = digitBase + d.detected;
                c.signalling = id->signalling;
                c.callerId = std::move(*id);
                add(std::move(c));
            }
        }
    };
    // A line that carries an FSK message carries no digit: the digit detector rests until the
    // message is over, which spares it the DFT of every window the message fills. Decided where
    // a chunk starts, from all the samples before it, so that where blocks end cannot move it.
    if (time % kChunk == 0)
        digitsHeld = settings.fskEnabled && (bell.inMessage() || v23.inMessage());
    // The timeout runs from the last digit's onset to where no digit can still begin: a digit
    // is only recognised some windows after its onset, and block boundaries must not decide.
    const std::uint64_t settled = std::visit(
        [&](auto& detector) {
            detector.setHeld(digitsHeld);
            digits(detector);
            return digitBase + detector.settledBefore();
        },
        digitDetector);
    parser.advance(settled);
    if (settings.fskEnabled) {
        feedFsk(x);
        collectFsk(bell);
        collectFsk(v23);
    }
    silence.feed(x);
    SilenceEvent s;
    while (silence.poll(s)) {
        CallerIdEvent e;
        e.kind = s.silent ? CallerIdEventKind::SilenceOn : CallerIdEventKind::SilenceOff;
        e.sample = s.sample;
        add(std::move(e));
    }
    time += x.size();
    if (const auto start = ring.advance(time)) {
        CallerIdEvent e;
        e.kind = CallerIdEventKind::Ring;
        e.sample = *start;
        e.ringCount = ring.count();
        add(std::move(e));
    }
}

void CallerIdReceiver::Impl::endChunk() {
    // In time order, and those of the same time by kind and signalling: which part of the chunk
    // each was found in must not decide. An insertion sort, as there are few and std::sort
    // could take a buffer from the heap.
    const auto before = [](const CallerIdEvent& a, const CallerIdEvent& b) {
        return std::tie(a.sample, a.kind, a.signalling) < std::tie(b.sample, b.kind, b.signalling);
    };
    for (std::size_t i = 1; i < chunkCount; ++i)
        for (std::size_t j = i; j > 0 && before(chunkEvents[j], chunkEvents[j - 1]); --j)
            std::swap(chunkEvents[j], chunkEvents[j - 1]);
    for (std::size_t i = 0; i < chunkCount; ++i)
        events.push(std::move(chunkEvents[i]));
    chunkCount = 0;
}

CallerIdReceiver::CallerIdReceiver(const CallerIdReceiverSettings& settings,
                                   std::size_t eventCapacity)
    : d_(std::make_unique<Impl>(settings, eventCapacity)) {}
CallerIdReceiver::~CallerIdReceiver() = default;
CallerIdReceiver::CallerIdReceiver(CallerIdReceiver&&) noexcept = default;
CallerIdReceiver& CallerIdReceiver::operator=(CallerIdReceiver&&) noexcept = default;

void CallerIdReceiver::setSettings(const CallerIdReceiverSettings& s) {
    Impl& d = *d_;
    const CallerIdReceiverSettings old = d.settings;
    d.settings = s;
    d.parser.setSettings(parserSettings(s));
    if (s.toneSignalling != old.toneSignalling || !(s.mfFrequencies == old.mfFrequencies)) {
        d.digitDetector = Impl::makeDigitDetector(s);
        d.parser.reset();
        d.digitBase = d.time;
    } else if (auto* dtmf = std::get_if<DtmfDetector>(&d.digitDetector)) {
        dtmf->setSettings(digitSettings(s));
    } else {
        std::get<MfDetector>(d.digitDetector).setSettings(mfSettings(s));
    }
    if (s.fskMinLevelDbm0 != old.fskMinLevelDbm0) {
        d.fskGate = FskMarkGate(s.fskMinLevelDbm0);
        d.bell = FskModemReceiver(Signalling::Bell202, s.fskMinLevelDbm0);
        d.v23 = FskModemReceiver(Signalling::V23, s.fskMinLevelDbm0);
        d.fskBase = d.time;
        d.digitsHeld = false; // no message is going on
    } else if (s.fskEnabled != old.fskEnabled) {
        d.fskGate.reset();
        d.bell.reset();
        d.v23.reset();
        d.fskBase = d.time;
        d.digitsHeld = false;
    }
    d.silence.setSettings(silenceSettings(s));
    d.ring.setDebounce(samplesFromMs(s.ringDebounceMs));
}

const CallerIdReceiverSettings& CallerIdReceiver::settings() const {
    return d_->settings;
}

void CallerIdReceiver::feed(std::span<const std::int16_t> samples) {
    Impl& d = *d_;
    while (!samples.empty()) {
        const std::size_t n = std::min<std::size_t>(kChunk - d.time % kChunk, samples.size());
        d.feedPart(samples.first(n));
        samples = samples.subspan(n);
        if (d.time % kChunk == 0)
            d.endChunk();
    }
}

void CallerIdReceiver::setRingState(bool ringing) {
    d_->ring.setState(ringing, d_->time);
}

bool CallerIdReceiver::poll(CallerIdEvent& event) {
    return d_->events.pop(event);
}
std::size_t CallerIdReceiver::pendingEvents() const {
    return d_->events.size();
}
std::uint64_t CallerIdReceiver::droppedEvents() const {
    return d_->events.dropped();
}
std::uint64_t CallerIdReceiver::sampleTime() const {
    return d_->time;
}

void CallerIdReceiver::reset() {
    Impl& d = *d_;
    std::visit([](auto& detector) { detector.reset(); }, d.digitDetector);
    d.parser.reset();
    d.fskGate.reset();
    d.bell.reset();
    d.v23.reset();
    d.silence.reset();
    d.ring.reset();
    d.events.clear();
    d.chunkCount = 0;
    d.digitsHeld = false;
    d.time = d.digitBase = d.fskBase = 0;
}

} // namespace quirofone::dsp
