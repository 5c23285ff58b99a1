// Tone-form caller ID, the per-line receiver and generator composites, silence and ring.

#include "test_signals.h"

#include "quirofone/dsp/caller_id_receiver.h"
#include "quirofone/dsp/fsk.h"
#include "quirofone/dsp/ring_cadence.h"
#include "quirofone/dsp/ring_detector.h"
#include "quirofone/dsp/sample_rate.h"
#include "quirofone/dsp/silence_detector.h"
#include "quirofone/dsp/tone_caller_id_parser.h"

#include <gtest/gtest.h>

#include <limits>

namespace quirofone::dsp {
namespace {

using test::Samples;

struct Form {
    const char* digits;
    bool complete;
    const char* number;
    AbsenceReason absence;
    const char* redirecting = "";
    bool categoryDigit = false;
    char category = '\0';
};

class ToneForm : public testing::TestWithParam<Form> {};

TEST_P(ToneForm, ParsesEachForm) {
    const Form f = GetParam();
    ToneCallerIdParser::Settings settings;
    settings.categoryDigit = f.categoryDigit;
    ToneCallerIdParser p(settings);
    std::optional<CallerId> id;
    std::uint64_t t = 0;
    for (const char* c = f.digits; *c; ++c, t += 1120) {
        ASSERT_FALSE(id.has_value()) << "completed early";
        id = p.digit(*c, t);
    }
    ASSERT_EQ(id.has_value(), f.complete) << f.digits;
    if (!id)
        return;
    EXPECT_EQ(id->number, f.number);
    EXPECT_EQ(id->numberAbsence, f.absence);
    EXPECT_EQ(id->redirectingNumber, f.redirecting);
    EXPECT_EQ(id->category, f.category);
    EXPECT_EQ(id->name, "");
    EXPECT_FALSE(p.inProgress());
}

// A<number>D<redirecting>B<code>C, each field optional: the Brazilian and ETSI DTMF form. With
// a number the number is shown, whatever the code says.
INSTANTIATE_TEST_SUITE_P(
    Table, ToneForm,
    testing::Values(
        Form{"A1133334444C", true, "1133334444", AbsenceReason::None},
        Form{"A1133334444D2155556666C", true, "1133334444", AbsenceReason::None, "2155556666"},
        Form{"B00C", true, "", AbsenceReason::Unavailable},
        Form{"B10C", true, "", AbsenceReason::Private},
        Form{"AB10C", true, "", AbsenceReason::Private},
        Form{"A5B10C", true, "5", AbsenceReason::None},
        Form{"A123B00C", true, "123", AbsenceReason::None},
        Form{"A123D456B00C", true, "123", AbsenceReason::None, "456"},
        Form{"AD456B00C", true, "", AbsenceReason::Unavailable, "456"},
        Form{"A53B00C", true, "3", AbsenceReason::None, "", true, '5'},
        Form{"A5B00C", true, "", AbsenceReason::Unavailable, "", true, '5'},
        Form{"A71133334444C", true, "1133334444", AbsenceReason::None, "", true, '7'},
        Form{"A5551234#", true, "5551234", AbsenceReason::None},
        Form{"D1#", true, "", AbsenceReason::Private},
        Form{"D2#", true, "", AbsenceReason::International},
        Form{"D3#", true, "", AbsenceReason::Unavailable},
        Form{"D0229876543C", true, "0229876543", AbsenceReason::None},
        Form{"5551234#", true, "5551234", AbsenceReason::None},
        // Malformed ones give nothing.
        Form{"AC", false, "", AbsenceReason::None}, Form{"B55C", false, "", AbsenceReason::None},
        Form{"A5B11C", false, "", AbsenceReason::None},
        Form{"A5B10#", false, "", AbsenceReason::None},
        Form{"AB00D456C", false, "", AbsenceReason::None},
        Form{"D4#", false, "", AbsenceReason::None}, Form{"A12*3C", false, "", AbsenceReason::None},
        Form{"#", false, "", AbsenceReason::None}, Form{"A123D#", false, "", AbsenceReason::None}));

// Symbols given at onsets `slot` periods of 120 ms from 0.
std::optional<CallerId> parse(ToneCallerIdParser& p, std::string_view symbols,
                              std::span<const double> slots) {
    std::optional<CallerId> id;
    for (std::size_t i = 0; i < symbols.size(); ++i)
        if (auto got = p.digit(symbols[i], static_cast<std::uint64_t>(slots[i] * 960)))
            id = got;
    return id;
}

std::vector<double> steady(std::size_t n, double from = 0) {
    std::vector<double> slots(n);
    for (std::size_t i = 0; i < n; ++i)
        slots[i] = from + static_cast<double>(i);
    return slots;
}

TEST(ToneCallerIdParser, InterDigitTimeoutDropsAMessageInProgress) {
    ToneCallerIdParser p; // 500 ms
    // "A1133" at 120 ms a symbol, then 600 ms between two onsets: "334444C" alone is no form.
    std::vector<double> slots = steady(5);
    for (double t : steady(7, 9))
        slots.push_back(t);
    EXPECT_FALSE(parse(p, "A1133334444C", slots));
    // advance() alone lets it run out once nothing can begin within the timeout.
    EXPECT_FALSE(parse(p, "A12", steady(3, 100)));
    p.advance(102 * 960 + 4000);
    EXPECT_TRUE(p.inProgress());
    p.advance(102 * 960 + 4001);
    EXPECT_FALSE(p.inProgress());
}

// The forms carry no checksum, but their symbols come at a steady cadence: a symbol lost leaves
// a gap of two periods, one found twice a gap of half of one. Either makes the message
// malformed, not a shorter or longer number.
struct Cadence {
    const char* what;
    const char* symbols;
    std::vector<double> slots;
    const char* number; // nullptr: no caller
};

TEST(ToneCallerIdParser, AMessageOffItsCadenceIsMalformed) {
    const Cadence cases[] = {
        {"steady", "A1133224455C", steady(12), "1133224455"},
        {"onsets a half window (51 samples) either way",
         "A1133224455C",
         {0, 1.05, 1.95, 3, 4.05, 5, 5.95, 7, 8.05, 9, 9.95, 11},
         "1133224455"},
        {"the two 1s lost after A", "A33224455C", {0, 3, 4, 5, 6, 7, 8, 9, 10, 11}, nullptr},
        {"one digit lost in the middle",
         "A113324455C",
         {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11},
         nullptr},
        {"the last digit lost before C",
         "A113322445C",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11},
         nullptr},
        {"a digit found twice",
         "A11332244555C",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9.5, 10, 11},
         nullptr},
        {"'#' form with a digit lost", "555234#", {0, 1, 2, 4, 5, 6, 7}, nullptr},
        {"'D' absence form at its cadence", "D1#", {0, 1, 2}, ""},
        {"'D' absence form with a gap", "D1#", {0, 1, 3}, nullptr},
    };
    for (const Cadence& c : cases) {
        ToneCallerIdParser p;
        const auto id = parse(p, c.symbols, c.slots);
        ASSERT_EQ(id.has_value(), c.number != nullptr) << c.what;
        if (id) {
            EXPECT_EQ(id->number, c.number) << c.what;
        }
    }
}

TEST(ToneCallerIdParser, AStartSymbolBeginsAMessageAnew) {
    ToneCallerIdParser p;
    // A message whose end was lost, then the exchange sends it again.
    std::vector<double> slots = steady(6);
    for (double t : steady(9, 7))
        slots.push_back(t);
    const auto id = parse(p, "A11332A5551234C", slots);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->number, "5551234");
}

std::vector<CallerIdEvent> run(CallerIdReceiver& rx, const Samples& x, std::size_t block = 160) {
    std::vector<CallerIdEvent> out;
    for (std::size_t i = 0; i < x.size(); i += block) {
        rx.feed(std::span(x).subspan(i, std::min(block, x.size() - i)));
        CallerIdEvent e;
        while (rx.poll(e))
            out.push_back(e);
    }
    return out;
}

std::vector<CallerId> callerIds(const std::vector<CallerIdEvent>& ev) {
    std::vector<CallerId> ids;
    for (const auto& e : ev)
        if (e.kind == CallerIdEventKind::CallerId)
            ids.push_back(e.callerId);
    return ids;
}

struct EndToEnd {
    SignalKind kind;
    ToneCallerIdForm form;
    const char* number;
    const char* name;
    AbsenceReason absence;
};

class ReceiverEndToEnd : public testing::TestWithParam<EndToEnd> {};

TEST_P(ReceiverEndToEnd, GeneratorToReceiverGivesTheCallerId) {
    const EndToEnd c = GetParam();
    CallerIdSignalOptions o;
    o.form = c.form;
    o.numberAbsence = c.absence;
    o.leadMs = 100;
    o.tailMs = 600;
    Samples x = CallerIdSignal::render(c.number, c.name, c.kind, o);
    test::addNoise(x, -50.0);
    CallerIdReceiverSettings s;
    s.toneSignalling = c.kind.signalling;
    CallerIdReceiver rx(s);
    const auto ids = callerIds(run(rx, x));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].number, c.number);
    const bool named = c.kind.format == MessageFormat::Mdmf;
    EXPECT_EQ(ids[0].name, named ? c.name : "");
    EXPECT_EQ(ids[0].numberAbsence,
              std::string(c.number).empty() ? c.absence : AbsenceReason::None);
    EXPECT_EQ(ids[0].signalling, c.kind.signalling);
}

using F = ToneCallerIdForm;
using A = AbsenceReason;
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiverEndToEnd,
    testing::Values(EndToEnd{test::kDtmf, F::ANumberC, "1133334444", "", A::None},
                    EndToEnd{test::kDtmf, F::ANumberHash, "1133334444", "", A::None},
                    EndToEnd{test::kDtmf, F::DNumberC, "1133334444", "", A::None},
                    EndToEnd{test::kDtmf, F::NumberHash, "1133334444", "", A::None},
                    EndToEnd{test::kDtmf, F::ANumberC, "", "", A::Private},
                    EndToEnd{test::kDtmf, F::ANumberHash, "", "", A::International},
                    EndToEnd{test::kMf, F::ANumberC, "1133334444", "", A::None},
                    EndToEnd{test::kMf, F::ANumberHash, "5551234", "", A::None},
                    EndToEnd{test::kMf, F::DNumberC, "5551234", "", A::None},
                    EndToEnd{test::kMf, F::NumberHash, "5551234", "", A::None},
                    EndToEnd{test::kMf, F::ANumberC, "", "", A::Unavailable},
                    EndToEnd{test::kMf, F::ANumberHash, "", "", A::Private},
                    EndToEnd{test::kBell202Sdmf, F::ANumberC, "1133334444", "", A::None},
                    EndToEnd{test::kBell202, F::ANumberC, "1133334444", "ANA", A::None},
                    EndToEnd{test::kV23, F::ANumberC, "1133334444", "ANA", A::None},
                    EndToEnd{test::kV23, F::ANumberC, "", "", A::Private}));

// A transmitter's errors: tones off frequency and an FSK bit rate off by a share. Within what
// receivers must tolerate (FSK's bit rate within 1 %) the caller ID still decodes; a DTMF tone
// far off does not; the bit rate stretches or shrinks the FSK signal by its own share.
struct TransmitterError {
    SignalKind kind;
    double toneOffset;
    double bitRateOffset;
    bool decoded;
};

class TransmitterErrors : public testing::TestWithParam<TransmitterError> {};

TEST_P(TransmitterErrors, ShiftTheSignalAsMuchAndDecodeWithinTolerance) {
    const TransmitterError c = GetParam();
    CallerIdSignalOptions o;
    o.leadMs = 100;
    o.tailMs = 600;
    const Samples nominal = CallerIdSignal::render("1133334444", "ANA", c.kind, o);
    o.toneOffset = c.toneOffset;
    o.bitRateOffset = c.bitRateOffset;
    Samples x = CallerIdSignal::render("1133334444", "ANA", c.kind, o);
    const double quiet = samplesFromMs(700);
    EXPECT_NEAR(x.size() - quiet, (nominal.size() - quiet) / (1.0 + c.bitRateOffset), 2.0);
    test::addNoise(x, -50.0);
    CallerIdReceiverSettings s;
    s.toneSignalling = c.kind.signalling;
    CallerIdReceiver rx(s);
    const auto ids = callerIds(run(rx, x));
    ASSERT_EQ(ids.size(), c.decoded ? 1u : 0u);
    if (c.decoded) {
        EXPECT_EQ(ids[0].number, "1133334444");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TransmitterErrors,
                         testing::Values(TransmitterError{test::kBell202, 0.0, 0.01, true},
                                         TransmitterError{test::kBell202, 0.0, -0.01, true},
                                         TransmitterError{test::kV23, 0.0, 0.01, true},
                                         TransmitterError{test::kBell202, 0.01, 0.0, true},
                                         TransmitterError{test::kDtmf, 0.015, 0.0, true},
                                         TransmitterError{test::kDtmf, -0.06, 0.0, false},
                                         TransmitterError{test::kMf, -0.01, 0.0, true}));

TEST(CallerIdReceiver, EventsComeInTimeOrderWithDigitsSilenceAndRing) {
    CallerIdReceiver rx;
    Samples x = test::silence(samplesFromMs(1000));
    CallerIdSignalOptions o;
    o.levelDbm0 = -8;
    test::append(x, CallerIdSignal::render("123", "", test::kDtmf, o)); // A123C
    test::append(x, test::silence(samplesFromMs(500)));

    std::vector<CallerIdEvent> ev;
    rx.setRingState(true);
    for (std::size_t i = 0; i < x.size(); i += 80) {
        if (i == samplesFromMs(500))
            rx.setRingState(false);
        rx.feed(std::span(x).subspan(i, std::min<std::size_t>(80, x.size() - i)));
        CallerIdEvent e;
        while (rx.poll(e))
            ev.push_back(e);
    }
    std::string kinds, digits;
    for (const auto& e : ev) {
        kinds += toString(e.kind);
        kinds += ' ';
        if (e.kind == CallerIdEventKind::Digit)
            digits += e.digit;
    }
    EXPECT_EQ(digits, "A123C");
    EXPECT_EQ(kinds, "ring silence-on silence-off digit digit digit digit digit caller-id "
                     "silence-on ")
        << kinds;
    for (std::size_t i = 1; i < ev.size(); ++i)
        EXPECT_LE(ev[i - 1].sample, ev[i].sample);
    EXPECT_EQ(ev[0].sample, 0u);
    EXPECT_EQ(ev[0].ringCount, 1);
    EXPECT_NEAR(static_cast<double>(ev[3].sample), kSampleRate, 60.0); // first digit's onset
    EXPECT_EQ(rx.sampleTime(), x.size());
}

TEST(CallerIdReceiver, SettingsSwitchToneTypeAndFskOff) {
    CallerIdSignalOptions o;
    o.tailMs = 300;
    const Samples mf = CallerIdSignal::render("5551234", "", test::kMf, o);
    const Samples fsk = CallerIdSignal::render("5551234", "ANA", test::kBell202, o);
    CallerIdReceiver rx; // DTMF
    EXPECT_TRUE(callerIds(run(rx, mf)).empty());
    CallerIdReceiverSettings s;
    s.toneSignalling = Signalling::Mf;
    rx.setSettings(s);
    EXPECT_EQ(callerIds(run(rx, mf)).size(), 1u);
    s.fskEnabled = false;
    rx.setSettings(s);
    EXPECT_TRUE(callerIds(run(rx, fsk)).empty());
    s.fskEnabled = true;
    rx.setSettings(s);
    EXPECT_EQ(callerIds(run(rx, fsk)).size(), 1u);
    rx.reset();
    EXPECT_EQ(rx.sampleTime(), 0u);
    EXPECT_EQ(rx.pendingEvents(), 0u);
}

TEST(CallerIdReceiver, AnyBlockLengthGivesTheSameEvents) {
    CallerIdSignalOptions o;
    o.tailMs = 600;
    Samples x = CallerIdSignal::render("1133334444", "", test::kDtmf, o);
    test::append(x, CallerIdSignal::render("1133334444", "MARIA", test::kV23, o));
    auto signature = [](const std::vector<CallerIdEvent>& ev) {
        std::string s;
        for (const auto& e : ev)
            s +=
                std::string(toString(e.kind)) + e.digit + e.callerId.number + e.callerId.name + ";";
        return s;
    };
    CallerIdReceiver a, b, c;
    const auto ref = signature(run(a, x, 1));
    EXPECT_EQ(signature(run(b, x, 4093)), ref);
    EXPECT_EQ(signature(run(c, x, x.size())), ref);
    EXPECT_NE(ref.find("MARIA"), std::string::npos);
}

// A ring that began before a digit and is confirmed (its debounce over) just after the digit
// is recognised: the two came out in one order or the other by where the blocks ended, since
// events were put in time order only within each block's part of the audio.
TEST(CallerIdReceiver, ARingAndADigitFoundCloseTogetherComeOutInOneOrderAtAnyBlockLength) {
    constexpr std::size_t kRingOn = 6400, kRingOff = 7400; // confirmed at 7200
    Samples x = test::silence(6834);
    test::append(x, test::digitTones("1", test::tones(-10)));
    test::append(x, test::silence(2000));
    auto events = [&](std::size_t block) {
        CallerIdReceiver rx;
        std::string out;
        for (std::size_t i = 0; i < x.size();) {
            if (i == kRingOn || i == kRingOff)
                rx.setRingState(i == kRingOn);
            std::size_t n = std::min(block, x.size() - i);
            for (const std::size_t change : {kRingOn, kRingOff})
                if (i < change)
                    n = std::min(n, change - i);
            rx.feed(std::span(x).subspan(i, n));
            i += n;
            CallerIdEvent e;
            while (rx.poll(e))
                out +=
                    std::string(toString(e.kind)) + '@' + std::to_string(e.sample) + e.digit + ' ';
        }
        return out;
    };
    const std::string reference = events(160);
    EXPECT_NE(reference.find("ring@6400"), std::string::npos) << reference;
    EXPECT_NE(reference.find("digit@"), std::string::npos) << reference;
    for (const std::size_t block : {1u, 37u, 256u, 1024u, 9000u})
        EXPECT_EQ(events(block), reference) << "in blocks of " << block;
}

// A ring and a silence that both begin at the first sample, found in different parts of the
// first 20 ms when the blocks are short: they came out in the order they were found.
TEST(CallerIdReceiver, EventsOfTheSameTimeComeOutInOneOrderAtAnyBlockLength) {
    CallerIdReceiverSettings s;
    s.ringDebounceMs = 0;
    s.silenceOnMs = 10;
    const Samples x = test::silence(samplesFromMs(100));
    auto events = [&](std::size_t block) {
        CallerIdReceiver rx(s);
        rx.setRingState(true);
        std::string out;
        for (const auto& e : run(rx, x, block))
            out += std::string(toString(e.kind)) + '@' + std::to_string(e.sample) + ' ';
        return out;
    };
    const std::string reference = events(160);
    EXPECT_EQ(reference, "silence-on@0 ring@0 ") << reference;
    for (const std::size_t block : {1u, 17u, 80u})
        EXPECT_EQ(events(block), reference) << "in blocks of " << block;
}

// Digits 480 ms apart, just inside the 500 ms inter-digit timeout: each is recognised some
// windows after its onset, so the message lived or died by where a block ended when the
// timeout ran from the block's end.
TEST(CallerIdReceiver, ASlowCadenceJustInsideTheTimeoutGivesTheCallerAtAnyBlockLength) {
    CallerIdSignalOptions o;
    o.toneMs = 200;
    o.gapMs = 280;
    o.leadMs = 100;
    o.tailMs = 600;
    for (const SignalKind kind : {test::kDtmf, test::kMf}) {
        const Samples x = CallerIdSignal::render("1133334444", "", kind, o);
        for (std::size_t block : {1u, 37u, 160u, 1024u, 4096u}) {
            CallerIdReceiverSettings s;
            s.toneSignalling = kind.signalling;
            CallerIdReceiver rx(s);
            const auto ids = callerIds(run(rx, x, block));
            ASSERT_EQ(ids.size(), 1u) << toString(kind.signalling) << " in blocks of " << block;
            EXPECT_EQ(ids[0].number, "1133334444");
        }
    }
}

// A digit lost in noise leaves its gap in the cadence: the digits that did come through are
// reported, the shortened number is not.
TEST(CallerIdReceiver, ACallerIdWithADigitLostIsNotReported) {
    CallerIdSignalOptions o;
    o.leadMs = 100;
    o.tailMs = 600;
    for (const SignalKind kind : {test::kDtmf, test::kMf}) {
        Samples x = CallerIdSignal::render("1133224455", "", kind, o);
        // The tones of the two 1s after A (70 ms each, every 140 ms) to silence.
        const std::size_t first = samplesFromMs(100 + 140);
        std::fill(x.begin() + first, x.begin() + first + samplesFromMs(210), 0);
        CallerIdReceiverSettings s;
        s.toneSignalling = kind.signalling;
        CallerIdReceiver rx(s);
        const auto ev = run(rx, x);
        std::string digits;
        for (const auto& e : ev)
            if (e.kind == CallerIdEventKind::Digit)
                digits += e.digit;
        EXPECT_EQ(digits, "A33224455C") << toString(kind.signalling);
        EXPECT_TRUE(callerIds(ev).empty()) << toString(kind.signalling);
    }
}

// The silence threshold is the level under which the line is silent: a pair of tones over it
// together is a digit. At the window's -30 that takes tones of -32 dBm0 each; at -48, of -45.
TEST(CallerIdReceiver, TonesTogetherOverTheSilenceThresholdAreACaller) {
    struct Case {
        SignalKind kind;
        double toneDbm0, thresholdDbm0;
        bool caller;
    };
    for (const Case c : {Case{test::kDtmf, -32, -30, true}, Case{test::kDtmf, -34, -30, false},
                         Case{test::kDtmf, -45, -48, true}, Case{test::kDtmf, -50, -48, true},
                         Case{test::kMf, -32, -30, true}, Case{test::kMf, -34, -30, false},
                         Case{test::kMf, -45, -48, true}, Case{test::kMf, -50, -48, true}}) {
        CallerIdSignalOptions o;
        o.levelDbm0 = c.toneDbm0;
        o.leadMs = 100;
        o.tailMs = 600;
        const Samples x = CallerIdSignal::render("1133334444", "", c.kind, o);
        CallerIdReceiverSettings s;
        s.toneSignalling = c.kind.signalling;
        s.silenceThresholdDbm0 = c.thresholdDbm0;
        CallerIdReceiver rx(s);
        EXPECT_EQ(callerIds(run(rx, x)).size(), c.caller ? 1u : 0u)
            << toString(c.kind.signalling) << " " << c.toneDbm0 << " at " << c.thresholdDbm0;
    }
}

TEST(CallerIdReceiver, MalformedFskIsReportedNotDecoded) {
    CallerIdSignalOptions o;
    Samples x = CallerIdSignal::render("1133334444", "MARIA", test::kBell202, o);
    x.resize(x.size() - 30 * kSampleRate / kFskBaud); // cut the last characters
    test::append(x, test::silence(800));
    CallerIdReceiver rx;
    const auto ev = run(rx, x);
    EXPECT_TRUE(callerIds(ev).empty());
    const auto bad = std::find_if(ev.begin(), ev.end(), [](const CallerIdEvent& e) {
        return e.kind == CallerIdEventKind::MalformedMessage;
    });
    ASSERT_NE(bad, ev.end());
    EXPECT_EQ(bad->error, MessageError::Truncated);
    EXPECT_EQ(bad->signalling, Signalling::Bell202);
}

// The digit detector rests while an FSK message is received: digits that follow the message at
// once, or after a short pause, are still all heard, the message gives none of its own, and
// where the blocks end changes nothing of it.
TEST(CallerIdReceiver, DigitsRightAfterAnFskMessageAreHeard) {
    for (const SignalKind fsk : {test::kBell202, test::kV23}) {
        for (const int gapMs : {0, 40, 200}) {
            SCOPED_TRACE(testing::Message() << toString(fsk.signalling) << ", " << gapMs << " ms");
            // No mark after the message: the digits follow its last stop bit.
            CallerIdSignalOptions o;
            o.postMarkBits = 0;
            Samples x = CallerIdSignal::render("1133334444", "ANA", fsk, o);
            const std::size_t fskEnd = x.size();
            test::append(x, test::silence(samplesFromMs(gapMs)));
            test::append(x, CallerIdSignal::render("5551234", "", test::kDtmf, {}));
            test::append(x, test::silence(samplesFromMs(800)));
            test::addNoise(x, -50.0);
            CallerIdReceiver rx;
            const auto ev = run(rx, x);
            auto timed = [](const std::vector<CallerIdEvent>& events) {
                std::string s;
                for (const auto& e : events)
                    s += std::string(toString(e.kind)) + e.digit + std::to_string(e.sample) + ";";
                return s;
            };
            for (const std::size_t block : {std::size_t{1}, std::size_t{37}, std::size_t{4093}}) {
                CallerIdReceiver other;
                EXPECT_EQ(timed(run(other, x, block)), timed(ev)) << "blocks of " << block;
            }
            const auto ids = callerIds(ev);
            ASSERT_EQ(ids.size(), 2u);
            EXPECT_EQ(ids[0].number, "1133334444");
            EXPECT_EQ(ids[0].signalling, fsk.signalling);
            EXPECT_EQ(ids[1].number, "5551234");
            EXPECT_EQ(ids[1].signalling, Signalling::Dtmf);
            std::string digits;
            std::uint64_t firstOnset = 0;
            for (const auto& e : ev)
                if (e.kind == CallerIdEventKind::Digit) {
                    if (digits.empty())
                        firstOnset = e.sample;
                    digits += e.digit;
                }
            EXPECT_EQ(digits, "A5551234C");
            // The first digit's onset where its tones begin, as on a line that carried no FSK.
            EXPECT_NEAR(static_cast<double>(firstOnset),
                        static_cast<double>(fskEnd + samplesFromMs(gapMs)), 60.0);
        }
    }
}

TEST(SilenceDetector, OnAfterTheHoldTimeAndOffWhenTheLevelReturns) {
    SilenceDetector d({-30.0, 300, 20});
    Samples x(samplesFromMs(1000), 0);
    test::addSine(x, 1000, -20); // loud
    Samples quiet(samplesFromMs(1000), 0);
    test::addSine(quiet, 1000, -35);    // under the threshold
    Samples blip(samplesFromMs(20), 0); // loud within the quiet
    test::addSine(blip, 1000, -20);
    test::append(x, quiet);
    test::append(x, test::silence(samplesFromMs(200)));
    d.feed(x);
    SilenceEvent e;
    ASSERT_TRUE(d.poll(e));
    EXPECT_TRUE(e.silent);
    EXPECT_EQ(e.sample, samplesFromMs(1000));
    EXPECT_FALSE(d.poll(e));
    d.feed(blip);
    ASSERT_TRUE(d.poll(e));
    EXPECT_FALSE(e.silent);
    EXPECT_EQ(e.sample, samplesFromMs(2200));
    // 200 ms of quiet is not yet silence.
    d.feed(test::silence(samplesFromMs(200)));
    EXPECT_FALSE(d.poll(e));
    EXPECT_FALSE(d.silent());
}

// The level is the exact mean square, up to full scale: a line at -32768 throughout sits at
// 10 log10(2^30 / rms(0 dBm0)^2), about +6.15 dBm0, a hair over a threshold just under it and
// under one just over it.
TEST(SilenceDetector, MeasuresFullScaleExactly) {
    const double level = meanSquareToDbm0(1073741824.0);
    for (const double offset : {-0.01, 0.01}) {
        SilenceDetector d({level + offset, 10, 10});
        d.feed(Samples(samplesFromMs(100), -32768));
        EXPECT_EQ(d.silent(), offset > 0) << offset;
    }
}

// Hold times whose sample counts do not fit 32 bits are held, not wrapped into a few blocks.
struct LongHold {
    int onMs;
    int offMs;
};

class SilenceLongHold : public testing::TestWithParam<LongHold> {};

TEST_P(SilenceLongHold, IsNotCutShort) {
    const LongHold c = GetParam();
    SilenceDetector d({-30.0, c.onMs, c.offMs});
    Samples loud(samplesFromMs(2000), 0);
    test::addSine(loud, 1000, -20);
    // A short hold goes silent and comes back; the long one does neither within the test.
    d.feed(test::silence(samplesFromMs(2000)));
    const bool wentSilent = d.silent();
    d.feed(loud);
    SilenceEvent e;
    std::vector<bool> states;
    while (d.poll(e))
        states.push_back(e.silent);
    if (c.onMs > 2000)
        EXPECT_TRUE(states.empty()) << c.onMs;
    else
        EXPECT_EQ(states, std::vector<bool>({true})) << c.offMs;
    EXPECT_EQ(wentSilent, c.onMs <= 2000);
    EXPECT_EQ(d.silent(), c.onMs <= 2000);
}

INSTANTIATE_TEST_SUITE_P(Table, SilenceLongHold,
                         testing::Values(LongHold{268'435'456, 20},
                                         LongHold{std::numeric_limits<int>::max(), 20},
                                         LongHold{300, 268'435'456},
                                         LongHold{300, std::numeric_limits<int>::max()}));

TEST(RingCadence, RingsItsBurstsFromItsStartAndThenNoMore) {
    // From 0.5 s, two bursts of 1 s on and 4 s off.
    const RingCadence c(samplesFromMs(500), 2, 1000, 4000);
    struct Point {
        std::int64_t ms;
        bool ringing;
        std::int64_t nextChangeMs; // -1: never
    };
    for (const Point p :
         {Point{0, false, 500}, Point{499, false, 500}, Point{500, true, 1500},
          Point{1499, true, 1500}, Point{1500, false, 5500}, Point{5500, true, 6500},
          Point{6500, false, 10500}, Point{10499, false, 10500}, Point{10500, false, -1},
          Point{60000, false, -1}}) {
        const std::uint64_t t = samplesFromMs(p.ms);
        EXPECT_EQ(c.ringingAt(t), p.ringing) << p.ms;
        EXPECT_EQ(c.nextChange(t),
                  p.nextChangeMs < 0 ? RingCadence::kNever : samplesFromMs(p.nextChangeMs))
            << p.ms;
    }
    EXPECT_EQ(c.end(), samplesFromMs(10500));

    for (const RingCadence none :
         {RingCadence(), RingCadence(0, 0, 1000, 4000), RingCadence(100, 3, 0, 0)}) {
        EXPECT_FALSE(none.ringingAt(0));
        EXPECT_FALSE(none.ringingAt(200));
        EXPECT_EQ(none.nextChange(0), RingCadence::kNever);
    }
}

TEST(RingDetector, OneEventPerBurstOfTheBrazilianCadence) {
    const RingCadence cadence(0, 3, 1000, 4000);
    RingDetector ring(800);
    int rings = 0;
    std::uint64_t firstStart = 1;
    for (std::uint64_t t = 0; t < 3 * 40000; t += 160) {
        bool on = cadence.ringingAt(t);
        // Contact bounce: a 5 ms drop-out in the middle of every burst.
        if (t % 40000 >= 4000 && t % 40000 < 4040)
            on = false;
        ring.setState(on, t);
        if (auto start = ring.advance(t + 160)) {
            ++rings;
            if (rings == 1)
                firstStart = *start;
        }
    }
    EXPECT_EQ(rings, 3);
    EXPECT_EQ(firstStart, 0u);

    RingDetector shortBurst(800);
    shortBurst.setState(true, 0);
    shortBurst.setState(false, 400); // 50 ms
    EXPECT_FALSE(shortBurst.advance(2000));
    EXPECT_EQ(shortBurst.count(), 0);
}

TEST(CallerIdSignal, StreamsBlockByBlockTheSameAsAtOnce) {
    CallerIdSignalOptions o;
    o.leadMs = 10;
    o.tailMs = 10;
    const Samples whole = CallerIdSignal::render("123", "X", test::kV23, o);
    CallerIdSignal s("123", "X", test::kV23, o);
    EXPECT_EQ(s.totalSamples(), whole.size());
    Samples streamed;
    std::int16_t block[97];
    while (std::size_t n = s.generate(block))
        streamed.insert(streamed.end(), block, block + n);
    EXPECT_EQ(streamed, whole);
    EXPECT_TRUE(s.done());
    EXPECT_EQ(s.remainingSamples(), 0u);
}

} // namespace
} // namespace quirofone::dsp
