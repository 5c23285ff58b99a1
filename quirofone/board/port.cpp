#include "quirofone/board/port.h"

#include "quirofone/dsp/sample_rate.h"

#include <QDebug>

#include <algorithm>

namespace quirofone::board {

namespace {

dsp::CallerIdReceiverSettings initialSettings() {
    dsp::CallerIdReceiverSettings s;
    // FSK is off until switched on, as the window's check box starts unchecked.
    s.fskEnabled = false;
    return s;
}

} // namespace

// Each filter lists what it rejects, so a signalling that no case names passes. Ntt goes with V23:
// Bell202Only drops both and V23Only keeps both.
bool passes(FskFilter filter, dsp::Signalling signalling) {
    switch (filter) {
    case FskFilter::Bell202Only:
        return signalling != dsp::Signalling::V23 && signalling != dsp::Signalling::Ntt;
    case FskFilter::V23Only:
        return signalling != dsp::Signalling::Bell202;
    case FskFilter::Any:
        break;
    }
    return true;
}

Port::Port(int number, std::unique_ptr<LineSource> source)
    : number_(number)
    , source_(std::move(source))
    , receiver_(initialSettings(), dsp::CallerIdReceiver::kChunkEvents)
    , buffer_(kMaxBlock) {
    // The receiver was built from its own defaults; this writes the port's default idle settings
    // into it, so that the two agree before anyone calls a setter.
    setIdleSettings(idle_);
}

void Port::setSilenceThreshold(double dbm0) {
    auto s = receiver_.settings();
    s.silenceThresholdDbm0 = dbm0;
    receiver_.setSettings(s);
}

void Port::setTwist(double twist1Db, double twist2Db) {
    auto s = receiver_.settings();
    s.twist1Db = twist1Db;
    s.marginDb = twist2Db;
    receiver_.setSettings(s);
}

// The receiver knows only on or off. The filter stays in the port and is applied in callerId(),
// after demodulation.
void Port::setFsk(bool enabled, FskFilter filter) {
    auto s = receiver_.settings();
    s.fskEnabled = enabled;
    receiver_.setSettings(s);
    fskFilter_ = filter;
}

// Only the four detector values go to the receiver. The reporting switches, the minimum length and
// the withheld text are read from idle_ when an event is about to be reported, so they also affect
// events detected later under the same monitoring.
void Port::setIdleSettings(const IdleSettings& settings) {
    idle_ = settings;
    auto s = receiver_.settings();
    s.toneSignalling = settings.toneType;
    s.interDigitTimeoutMs = settings.interDigitTimeoutMs;
    s.silenceOnMs = settings.silenceOnMs;
    s.silenceOffMs = settings.silenceOffMs;
    receiver_.setSettings(s);
}

// Takes the receiver's settings whole, without deriving them again from `idle`: the two parts must
// match, as they do when they come from settings().
void Port::restore(const Settings& settings) {
    receiver_.setSettings(settings.receiver);
    idle_ = settings.idle;
    fskFilter_ = settings.fskFilter;
}

void Port::startMonitoring() {
    receiver_.reset();
    reportedRings_ = 0;
    monitoring_ = true;
}

// The delay is counted in line samples, not by a timer: 500 ms at 8 kHz is 4000 samples, which
// process() counts down. A delay of 0 still waits for the end of the next process() call, and a
// second pickup restarts the count.
void Port::pickup(int delayMs) {
    offHook_ = true;
    afterPickupIn_ = static_cast<std::int64_t>(dsp::samplesFromMs(delayMs));
    source_->setOffHook(true);
}

void Port::hangUp() {
    offHook_ = false;
    // Cancels an AfterPickup still pending. Clearing connected_ as well means the next call must
    // be seen connected before its loss can raise LineOff.
    afterPickupIn_ = -1;
    connected_ = false;
    source_->setOffHook(false);
}

void Port::process(std::size_t samples, std::vector<BoardEvent>& events) {
    samples = std::min(samples, kMaxBlock);
    std::size_t done = 0;
    while (done < samples) {
        LineState state;
        const auto out = std::span<std::int16_t>(buffer_).subspan(done, samples - done);
        const std::size_t n = std::min(source_->read(out, state), out.size());
        if (n == 0)
            break; // a live source with nothing yet
        if (offHook_ && connected_ && !state.connected && monitoring_)
            events.push_back(BoardEvent{BoardEvent::Kind::LineOff, number_, 0, {}, {}});
        connected_ = offHook_ && state.connected;
        if (monitoring_) {
            // A chunk's worth at a time, each polled: then no more events wait than the
            // receiver's queue was made for.
            receiver_.setRingState(state.ringing);
            constexpr std::size_t kPiece = dsp::CallerIdReceiver::kChunkSamples;
            for (std::size_t i = 0; i < n; i += kPiece) {
                receiver_.feed(out.subspan(i, std::min(kPiece, n - i)));
                collect(events);
            }
        }
        done += n;
    }
    // Made once for every port, which the board serves in turn on its one thread: a source
    // seldom has a report, and an empty one is a large thing to make and unmake at every block.
    static LineReport report;
    while (source_->poll(report))
        reported(report, events);
    if (afterPickupIn_ >= 0) {
        afterPickupIn_ -= static_cast<std::int64_t>(samples);
        if (afterPickupIn_ <= 0) {
            afterPickupIn_ = -1;
            if (monitoring_)
                events.push_back(BoardEvent{BoardEvent::Kind::AfterPickup, number_, 0, {}, {}});
        }
    }
}

void Port::collect(std::vector<BoardEvent>& events) {
    // Most pieces find nothing, and an event is a large thing to make and unmake.
    if (receiver_.pendingEvents() == 0)
        return;
    dsp::CallerIdEvent e;
    while (receiver_.poll(e)) {
        switch (e.kind) {
        case dsp::CallerIdEventKind::Ring:
            if (idle_.reportRings)
                events.push_back(BoardEvent{BoardEvent::Kind::Ring, number_, e.ringCount, {}, {}});
            break;
        case dsp::CallerIdEventKind::Digit:
            if (idle_.reportDigits)
                events.push_back(BoardEvent{
                    BoardEvent::Kind::Digit, number_, static_cast<unsigned char>(e.digit), {}, {}});
            break;
        case dsp::CallerIdEventKind::SilenceOn:
        case dsp::CallerIdEventKind::SilenceOff:
            events.push_back(BoardEvent{BoardEvent::Kind::Silence,
                                        number_,
                                        e.kind == dsp::CallerIdEventKind::SilenceOn ? 1 : 0,
                                        {},
                                        {}});
            break;
        case dsp::CallerIdEventKind::CallerId:
            callerId(e.callerId, events, true);
            break;
        case dsp::CallerIdEventKind::MalformedMessage:
        case dsp::CallerIdEventKind::MessageWaiting: // not a call
            break;
        }
    }
}

void Port::reported(const LineReport& report, std::vector<BoardEvent>& events) {
    // Whether or not the port is monitored: the operator must learn that a line went deaf.
    if (!report.text.isEmpty())
        qWarning().noquote() << QStringLiteral("porta %1: %2").arg(number_).arg(report.text);
    if (!monitoring_)
        return;
    switch (report.kind) {
    case LineReport::Kind::Ring:
        // Counted even while ring reports are off, so that the number is right if they are
        // switched on in the middle of a call.
        ++reportedRings_;
        if (idle_.reportRings)
            events.push_back(BoardEvent{BoardEvent::Kind::Ring, number_, reportedRings_, {}, {}});
        break;
    case LineReport::Kind::CallerId:
        // A device demodulates FSK caller ID itself and seldom says which standard: FSK
        // detection switches it on and off, the standard's filter cannot apply.
        if (receiver_.settings().fskEnabled)
            callerId(report.callerId, events, false);
        break;
    case LineReport::Kind::Lost:
        // What was half heard before the loss must not join what comes after it.
        receiver_.reset();
        events.push_back(BoardEvent{BoardEvent::Kind::LineOff, number_, 0, {}, {}});
        break;
    case LineReport::Kind::Restored:
        events.push_back(BoardEvent{BoardEvent::Kind::LineReady, number_, 0, {}, {}});
        break;
    }
}

void Port::callerId(const dsp::CallerId& id, std::vector<BoardEvent>& events, bool filtered) {
    if (!idle_.reportCallerId)
        return;
    if (filtered && !passes(fskFilter_, id.signalling))
        return;
    QString number =
        QString::fromLatin1(id.number.data(), static_cast<qsizetype>(id.number.size()));
    // With no number, the call is reported only if the message gave a reason for its absence and a
    // substitute text is configured. The substitute skips the length check: with a minimum of 8, a
    // received "1234" is dropped, yet a one-letter substitute is reported.
    if (number.isEmpty()) {
        if (id.numberAbsence == dsp::AbsenceReason::None || idle_.withheldNumber.isEmpty())
            return;
        number = idle_.withheldNumber;
    } else if (number.size() < idle_.minNumberDigits) {
        return;
    }
    QString name = QString::fromLatin1(id.name.data(), static_cast<qsizetype>(id.name.size()));
    // A missing name becomes one space, the same value callerName_ starts with.
    if (name.isEmpty())
        name = QStringLiteral(" ");
    events.push_back(BoardEvent{BoardEvent::Kind::CallerId, number_, 0, number, name});
}

} // namespace quirofone::board
