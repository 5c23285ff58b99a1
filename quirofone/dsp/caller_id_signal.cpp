/*
 * Turns a caller's number and name, or a ready-made message, into 16-bit audio that is streamed
 * block by block. start() picks one of two bodies: a queue of digit tones, or a bit stream for the
 * FSK modulator, which it reaches by encoding a message and handing it to startMessage(). Both
 * leave the same state behind: silence to play before and after the body, and the total length.
 * generate() then uses that state up in order, so a start call must come before it for there to be
 * any sound. The render functions do all of this in one go.
 */
#include "quirofone/dsp/caller_id_signal.h"

#include "quirofone/dsp/caller_id_message.h"
#include "quirofone/dsp/fsk.h"
#include "quirofone/dsp/level.h"
#include "quirofone/dsp/ntt_message.h"
#include "quirofone/dsp/sample_rate.h"
#include "quirofone/dsp/tone_generator.h"

#include <algorithm>
#include <optional>
#include <string>

namespace quirofone::dsp {

std::string toneCallerIdSymbols(std::string_view number, const CallerIdSignalOptions& o) {
    const std::string n(number);
    const bool priv = o.numberAbsence == AbsenceReason::Private;
    const std::string bCode = priv ? "B10C" : "B00C";
    // International has its own code only here; the B codes split private from everything else. A
    // reason that is neither private nor international, None included, ends as D3#.
    const std::string dCode = priv                                              ? "D1#"
                              : o.numberAbsence == AbsenceReason::International ? "D2#"
                                                                                : "D3#";
    switch (o.form) {
    case ToneCallerIdForm::ANumberC:
        if (n.empty())
            return bCode;
        {
            // Appended rather than "A" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on the
            // latter.
            std::string s = "A";
            // The category goes between 'A' and the number: category '5' with number "123" gives
            // "A5123C".
            if (o.category)
                s += o.category;
            return s + n + "C";
        }
    case ToneCallerIdForm::ANumberHash:
        return n.empty() ? dCode : "A" + n + "#";
    case ToneCallerIdForm::DNumberC:
        return n.empty() ? bCode : "D" + n + "C";
    case ToneCallerIdForm::NumberHash:
        return n.empty() ? dCode : n + "#";
    }
    // Reached only by a form value outside the enumerators; start() then queues no digits, leaving
    // just the lead and tail.
    return {};
}

// At most one of digits and fsk is engaged. lead and tail count down as audio is written, while
// total keeps the length computed at the start. With neither body set and all counts zero, a
// default-constructed signal is already done.
struct CallerIdSignal::Impl {
    std::size_t lead = 0, tail = 0; // samples left of each
    std::optional<DigitGenerator> digits;
    std::optional<FskModulator> fsk;
    std::size_t total = 0;

    std::size_t bodyRemaining() const {
        if (digits)
            return digits->remainingSamples();
        if (fsk)
            return fsk->remainingSamples();
        return 0;
    }
};

CallerIdSignal::CallerIdSignal()
    : d_(std::make_unique<Impl>()) {}
CallerIdSignal::CallerIdSignal(std::string_view number, std::string_view name, SignalKind kind,
                               const CallerIdSignalOptions& options)
    : CallerIdSignal() {
    start(number, name, kind, options);
}
CallerIdSignal::~CallerIdSignal() = default;
// A move leaves the source with a null d_, which start(), generate() and the counters all
// dereference: a moved-from object may only be destroyed or assigned to.
CallerIdSignal::CallerIdSignal(CallerIdSignal&&) noexcept = default;
CallerIdSignal& CallerIdSignal::operator=(CallerIdSignal&&) noexcept = default;

void CallerIdSignal::start(std::string_view number, std::string_view name, SignalKind kind,
                           const CallerIdSignalOptions& o) {
    Impl& d = *d_;
    d.digits.reset();
    d.fsk.reset();
    d.lead = samplesFromMs(o.leadMs);
    d.tail = samplesFromMs(o.tailMs);
    if (!isFsk(kind.signalling)) {
        d.digits.emplace(kind.signalling, o.mfFrequencies);
        DigitToneOptions t;
        t.levelDbm0 = o.levelDbm0;
        t.twistDb = o.twistDb;
        t.lowOffset = t.highOffset = o.toneOffset;
        // Milliseconds become samples at 8 kHz: the default 70 ms is 560.
        t.onSamples = static_cast<int>(samplesFromMs(o.toneMs));
        t.offSamples = static_cast<int>(samplesFromMs(o.gapMs));
        d.digits->setOptions(t);
        // Characters that are not symbols are left out rather than failing the whole signal.
        for (char c : toneCallerIdSymbols(number, o))
            d.digits->queue(std::string_view(&c, 1));
    } else {
        CallerId id;
        id.number = number;
        id.name = name;
        // The absence reason goes into the message only when the number is empty, so the option's
        // default of Unavailable does no harm beside a real number.
        id.numberAbsence = number.empty() ? o.numberAbsence : AbsenceReason::None;
        id.nameAbsence = name.empty() ? o.nameAbsence : AbsenceReason::None;
        id.dateTime = o.dateTime;
        const auto format =
            kind.format == MessageFormat::Sdmf ? MessageFormat::Sdmf : MessageFormat::Mdmf;
        // One buffer large enough for either encoder. It may live on the stack because
        // startMessage() turns its bytes into bits before returning.
        std::uint8_t msg[std::max(kMaxMessageBytes, kMaxNttMessageBytes)];
        const std::size_t n = kind.signalling == Signalling::Ntt
                                  ? encodeNttMessage(id, msg)
                                  : encodeCallerIdMessage(id, format, msg);
        // startMessage() sets lead, tail and total itself, hence the return before the sum below.
        startMessage({msg, n}, kind.signalling, o);
        return;
    }
    d.total = d.lead + d.bodyRemaining() + d.tail;
}

void CallerIdSignal::startMessage(std::span<const std::uint8_t> message, Signalling signalling,
                                  const CallerIdSignalOptions& o) {
    Impl& d = *d_;
    // Needed when this is called directly after a tone signal: bodyRemaining() and generate() look
    // at digits first, so an old queue would play instead of the message.
    d.digits.reset();
    d.lead = samplesFromMs(o.leadMs);
    d.tail = samplesFromMs(o.tailMs);
    FskBits bits;
    if (signalling != Signalling::Ntt)
        bits.seizure(o.seizureBits);
    bits.mark(o.markBits);
    for (const std::uint8_t b : message)
        bits.byte(b);
    bits.mark(o.postMarkBits);
    d.fsk.emplace(fskModem(signalling), o.levelDbm0, o.toneOffset, o.bitRateOffset);
    d.fsk->start(std::move(bits.bits));
    // Summed only once the body is loaded, since its length comes from what the modulator still
    // has to send.
    d.total = d.lead + d.bodyRemaining() + d.tail;
}

// One block may span all three parts: with 80 samples of lead left and room for 160, it gets 80
// zeros and then the first 80 samples of the body.
std::size_t CallerIdSignal::generate(std::span<std::int16_t> out) {
    Impl& d = *d_;
    std::size_t n = 0;
    const std::size_t lead = std::min(d.lead, out.size());
    std::fill_n(out.begin(), lead, std::int16_t{0});
    d.lead -= lead;
    n += lead;
    if (d.digits)
        n += d.digits->generate(out.subspan(n));
    else if (d.fsk)
        n += d.fsk->generate(out.subspan(n));
    // Checked after the body has been generated, so a body ending inside this block is followed by
    // its tail at once, with no short block between them. While body samples remain, the tail is
    // held back.
    if (d.bodyRemaining() == 0) {
        const std::size_t tail = std::min(d.tail, out.size() - n);
        std::fill_n(out.begin() + n, tail, std::int16_t{0});
        d.tail -= tail;
        n += tail;
    }
    return n;
}

bool CallerIdSignal::done() const {
    return remainingSamples() == 0;
}
std::size_t CallerIdSignal::totalSamples() const {
    return d_->total;
}
std::size_t CallerIdSignal::remainingSamples() const {
    return d_->lead + d_->bodyRemaining() + d_->tail;
}

std::vector<std::int16_t> CallerIdSignal::render(std::string_view number, std::string_view name,
                                                 SignalKind kind,
                                                 const CallerIdSignalOptions& options) {
    CallerIdSignal s(number, name, kind, options);
    std::vector<std::int16_t> out(s.totalSamples());
    // The buffer holds the whole signal, so a single generate() call is enough; the resize drops
    // whatever it did not write.
    out.resize(s.generate(out));
    return out;
}

std::vector<std::int16_t> CallerIdSignal::renderMessage(std::span<const std::uint8_t> message,
                                                        Signalling signalling,
                                                        const CallerIdSignalOptions& options) {
    CallerIdSignal s;
    s.startMessage(message, signalling, options);
    std::vector<std::int16_t> out(s.totalSamples());
    out.resize(s.generate(out));
    return out;
}

} // namespace quirofone::dsp
