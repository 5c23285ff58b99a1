// Cross-checks with spandsp: its transmitters against our receivers, our generators against its
// receivers, and the DTMF acceptance tables run through both receivers.
//
// spandsp numbers R2 signals 11..15 'B'..'F'; ours are 'A', 'B', 'C', 'D', '#'.

#include "test_signals.h"

#include "quirofone/dsp/caller_id_receiver.h"
#include "quirofone/dsp/fsk_caller_id_receiver.h"

#include <spandsp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace quirofone::dsp {
namespace {

using test::Samples;

constexpr std::string_view kAllKeys = "123A456B789C*0#D";
// Paired by position with the string below: our 'A' is spandsp's 'B', and our '#' is its 'F'. Both
// must keep the same length and order.
constexpr std::string_view kR2Ours = "1234567890ABCD#";
constexpr std::string_view kR2Spandsp = "1234567890BCDEF";

// --- spandsp receivers -------------------------------------------------------------------

struct SpanDtmf {
    // With no callback, digits queue inside rx until run() fetches them. The limits are cast to
    // int, so a fraction of a dB is dropped towards zero.
    explicit SpanDtmf(double twist = 10, double reverse = 6, double threshold = -30) {
        rx = dtmf_rx_init(nullptr, nullptr, nullptr);
        dtmf_rx_parms(rx, 0, static_cast<int>(twist), static_cast<int>(reverse),
                      static_cast<int>(threshold));
    }
    ~SpanDtmf() { dtmf_rx_free(rx); }
    // Detector state carries over from one call to the next, so the tests make a new SpanDtmf for
    // each signal they judge.
    std::string run(const Samples& x) {
        std::string out;
        char buf[128];
        for (std::size_t i = 0; i < x.size(); i += 160) {
            dtmf_rx(rx, x.data() + i, static_cast<int>(std::min<std::size_t>(160, x.size() - i)));
            // Fetching after every 160 samples keeps the queue short, so a signal of 1000 digits
            // still fits through a 128-byte buffer.
            const std::size_t n = dtmf_rx_get(rx, buf, sizeof buf);
            out.append(buf, n);
        }
        // 100 ms of silence lets the receiver finish with a digit that runs up to the end of x.
        Samples tail(800, 0);
        dtmf_rx(rx, tail.data(), 800);
        // The arguments are evaluated before append reads buf, so the new digits are in place when
        // they are copied.
        out.append(buf, dtmf_rx_get(rx, buf, sizeof buf));
        return out;
    }
    dtmf_rx_state_t* rx;
};

// Collects what spandsp's forward R2 receiver reports, in its own lettering; compare with
// kR2Spandsp, not kR2Ours.
std::string spanR2(const Samples& x) {
    std::string out;
    auto cb = [](void* user, int code, int, int) {
        // Code 0 reports that a tone has gone, not a digit. The lambda must stay without captures
        // to convert to a C callback, so the string travels through user.
        if (code)
            static_cast<std::string*>(user)->push_back(static_cast<char>(code));
    };
    r2_mf_rx_state_t* rx = r2_mf_rx_init(nullptr, 1, cb, &out);
    for (std::size_t i = 0; i < x.size(); i += 160)
        r2_mf_rx(rx, x.data() + i, static_cast<int>(std::min<std::size_t>(160, x.size() - i)));
    r2_mf_rx_free(rx);
    return out;
}

// Fields of the messages spandsp's ADSI receiver delivers.
struct AdsiMessage {
    // -1 means no header has been seen yet; spanAdsi takes the first field without a body as the
    // message type.
    int type = -1;
    std::map<int, std::string> fields;
};

// Decodes x under one ADSI standard and returns a message for each call of put. The callback needs
// the receiver to walk the fields, so Ctx carries both the receiver and the results.
std::vector<AdsiMessage> spanAdsi(int standard, const Samples& x) {
    struct Ctx {
        adsi_rx_state_t* rx;
        std::vector<AdsiMessage> got;
    } ctx;
    auto put = [](void* user, const uint8_t* msg, int len) {
        auto* c = static_cast<Ctx*>(user);
        AdsiMessage m;
        int pos = -1;
        uint8_t type;
        const uint8_t* body;
        int flen;
        // A position of -1 starts the walk, and each call returns where the next field begins. The
        // loop stops when the result is no longer positive.
        while ((pos = adsi_next_field(c->rx, msg, len, pos, &type, &body, &flen)) > 0) {
            // A negative length would turn into a huge size in the std::string below.
            if (flen < 0)
                break;
            if (m.type < 0 && body == nullptr) {
                m.type = type;
                continue;
            }
            // The body is not null-terminated, so its length is passed. Fields of the same type
            // are joined in order rather than overwritten.
            m.fields[type] += std::string(reinterpret_cast<const char*>(body), flen);
        }
        c->got.push_back(m);
    };
    ctx.rx = adsi_rx_init(nullptr, standard, put, &ctx);
    for (std::size_t i = 0; i < x.size(); i += 160)
        adsi_rx(ctx.rx, x.data() + i, static_cast<int>(std::min<std::size_t>(160, x.size() - i)));
    // 200 ms of silence lets a message that ends with the audio be completed. It must go in before
    // the receiver is freed, since put still uses it.
    Samples tail(1600, 0);
    adsi_rx(ctx.rx, tail.data(), static_cast<int>(tail.size()));
    adsi_rx_free(ctx.rx);
    return ctx.got;
}

// --- spandsp transmitters ----------------------------------------------------------------

Samples spanDtmfTx(std::string_view digits, int level = -10, int twist = 0, int on = 50,
                   int off = 55) {
    dtmf_tx_state_t* tx = dtmf_tx_init(nullptr);
    dtmf_tx_set_level(tx, level, twist);
    dtmf_tx_set_timing(tx, on, off);
    // A string_view need not be null-terminated, hence the copy. The transmitter queues the digits
    // itself, so the temporary may die at the end of this statement.
    dtmf_tx_put(tx, std::string(digits).c_str(), static_cast<int>(digits.size()));
    Samples out;
    int16_t buf[160];
    // A return of 0 means the queue is empty and the last pause has been sent; the final block may
    // be shorter than 160.
    while (int n = dtmf_tx(tx, buf, 160))
        out.insert(out.end(), buf, buf + n);
    dtmf_tx_free(tx);
    // 100 ms of silence after the last digit gives the receiver room to see it end.
    test::append(out, test::silence(800));
    return out;
}

// Keys each signal by hand: putting a digit starts its tone, and putting 0 turns the tone into
// silence. Without the gap, neighbouring signals would run together.
Samples spanR2Tx(std::string_view digits) {
    r2_mf_tx_state_t* tx = r2_mf_tx_init(nullptr, 1);
    Samples out, buf(560);
    for (char d : digits) {
        r2_mf_tx_put(tx, d);
        r2_mf_tx(tx, buf.data(), 560); // 70 ms on
        test::append(out, buf);
        r2_mf_tx_put(tx, 0);
        r2_mf_tx(tx, buf.data(), 560); // 70 ms off
        test::append(out, buf);
    }
    r2_mf_tx_free(tx);
    return out;
}

// Modulates a message already laid out by adsi_add_field. The standard must be the one the message
// was built for, as it selects the modulation and framing. 100 ms of silence goes before the
// signal and 200 ms after.
Samples spanAdsiTx(int standard, const uint8_t* msg, int len) {
    adsi_tx_state_t* tx = adsi_tx_init(nullptr, standard);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
    EXPECT_GT(adsi_tx_put_message(tx, msg, len), 0);
    Samples out(800, 0), buf(160);
    while (int n = adsi_tx(tx, buf.data(), 160))
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    adsi_tx_free(tx);
    test::append(out, test::silence(1600));
    return out;
}

// Feeds the whole signal at once and keeps only callers and malformed messages. A test that finds
// exactly one event has therefore also shown that no malformed message came with it. type sets the
// tone signalling only; the FSK tests leave it at its default.
std::vector<CallerIdEvent> ourReceiver(const Samples& x, Signalling type = Signalling::Dtmf) {
    CallerIdReceiverSettings s;
    s.toneSignalling = type;
    CallerIdReceiver rx(s);
    rx.feed(x);
    std::vector<CallerIdEvent> ev;
    CallerIdEvent e;
    while (rx.poll(e))
        if (e.kind == CallerIdEventKind::CallerId || e.kind == CallerIdEventKind::MalformedMessage)
            ev.push_back(e);
    return ev;
}

// --- tone digits both ways ---------------------------------------------------------------

TEST(SpandspCrossCheck, TheirDtmfDigitsDecodeWithOurs) {
    // At -5 dBm0 with the high tone 4 dB up the pair would clip.
    for (int level : {-8, -15, -25}) {
        EXPECT_EQ(test::detectDtmf(spanDtmfTx(kAllKeys, level)), kAllKeys) << level;
        // The same keys with the high tone 4 dB above the low one, so at -8 it is sent at -4.
        EXPECT_EQ(test::detectDtmf(spanDtmfTx(kAllKeys, level, 4)), kAllKeys) << level;
    }
}

TEST(SpandspCrossCheck, OurDtmfDigitsDecodeWithTheirs) {
    for (double level : {-5.0, -15.0, -25.0}) {
        // Made anew for each level, so nothing left from the previous signal can affect the next.
        SpanDtmf rx;
        EXPECT_EQ(rx.run(test::digitTones(kAllKeys, test::tones(level, 50, 50))), kAllKeys);
    }
}

TEST(SpandspCrossCheck, R2DigitsBothWays) {
    std::string ours;
    // The signals are sent in spandsp's letters and must come back in ours; the second half of the
    // test goes the other way.
    for (char c : test::detectMf(spanR2Tx(kR2Spandsp)))
        ours += c;
    EXPECT_EQ(ours, kR2Ours);
    const Samples x = test::digitTones(kR2Ours, test::tones(-10), Signalling::Mf);
    EXPECT_EQ(spanR2(x), kR2Spandsp);
}

// --- caller ID both ways -----------------------------------------------------------------

TEST(SpandspCrossCheck, TheirClassSdmfAndMdmfDecodeWithOurs) {
    // The builder only lays out message bytes; spanAdsiTx makes its own transmitter to send them.
    // One builder can therefore serve both messages here.
    adsi_tx_state_t* builder = adsi_tx_init(nullptr, ADSI_STANDARD_CLASS);
    uint8_t msg[256];
    // Position -1 starts a message with its header, and the returned length is where the next
    // field goes. Every call must pass on the length from the one before.
    int len = adsi_add_field(builder, msg, -1, CLASS_SDMF_CALLERID, nullptr, 0);
    // An SDMF message has no field headers, so the type is 0 and the 8 digits of date and time run
    // straight into the number. The receiver has to split them by position.
    len = adsi_add_field(builder, msg, len, 0, reinterpret_cast<const uint8_t*>("10011750"), 8);
    len = adsi_add_field(builder, msg, len, 0, reinterpret_cast<const uint8_t*>("6095551212"), 10);
    auto ev = ourReceiver(spanAdsiTx(ADSI_STANDARD_CLASS, msg, len));
    // ASSERT, because the lines below index ev[0].
    ASSERT_EQ(ev.size(), 1u);
    ASSERT_EQ(ev[0].kind, CallerIdEventKind::CallerId);
    EXPECT_EQ(ev[0].callerId.format, MessageFormat::Sdmf);
    EXPECT_EQ(ev[0].callerId.signalling, Signalling::Bell202);
    EXPECT_EQ(ev[0].callerId.dateTime, "10011750");
    EXPECT_EQ(ev[0].callerId.number, "6095551212");

    // Position -1 starts again at the front of msg, overwriting the first message.
    len = adsi_add_field(builder, msg, -1, CLASS_MDMF_CALLERID, nullptr, 0);
    len = adsi_add_field(builder, msg, len, MCLASS_DATETIME,
                         reinterpret_cast<const uint8_t*>("10011750"), 8);
    len = adsi_add_field(builder, msg, len, MCLASS_CALLER_NUMBER,
                         reinterpret_cast<const uint8_t*>("12345678"), 8);
    // This field stands in place of the caller's name, so the name must come out empty with a
    // reason for its absence, while the number is still given.
    len = adsi_add_field(builder, msg, len, MCLASS_ABSENCE2, reinterpret_cast<const uint8_t*>("P"),
                         1);
    ev = ourReceiver(spanAdsiTx(ADSI_STANDARD_CLASS, msg, len));
    ASSERT_EQ(ev.size(), 1u);
    ASSERT_EQ(ev[0].kind, CallerIdEventKind::CallerId);
    EXPECT_EQ(ev[0].callerId.format, MessageFormat::Mdmf);
    EXPECT_EQ(ev[0].callerId.number, "12345678");
    EXPECT_EQ(ev[0].callerId.name, "");
    EXPECT_EQ(ev[0].callerId.nameAbsence, AbsenceReason::Private);
    adsi_tx_free(builder);
}

TEST(SpandspCrossCheck, TheirClipV23DecodesWithOurs) {
    adsi_tx_state_t* builder = adsi_tx_init(nullptr, ADSI_STANDARD_CLIP);
    uint8_t msg[256];
    int len = adsi_add_field(builder, msg, -1, CLIP_MDMF_CALLERID, nullptr, 0);
    len = adsi_add_field(builder, msg, len, CLIP_CALLTYPE, reinterpret_cast<const uint8_t*>("\x81"),
                         1);
    len = adsi_add_field(builder, msg, len, CLIP_DATETIME,
                         reinterpret_cast<const uint8_t*>("10011750"), 8);
    len = adsi_add_field(builder, msg, len, CLIP_CALLER_NUMBER,
                         reinterpret_cast<const uint8_t*>("1133334444"), 10);
    len = adsi_add_field(builder, msg, len, CLIP_CALLER_NAME,
                         reinterpret_cast<const uint8_t*>("Joao Souza"), 10);
    const auto ev = ourReceiver(spanAdsiTx(ADSI_STANDARD_CLIP, msg, len));
    ASSERT_EQ(ev.size(), 1u);
    ASSERT_EQ(ev[0].kind, CallerIdEventKind::CallerId);
    // ourReceiver was not told to expect V.23; the kind of FSK is recognised from the signal
    // itself.
    EXPECT_EQ(ev[0].callerId.signalling, Signalling::V23);
    EXPECT_EQ(ev[0].callerId.number, "1133334444");
    EXPECT_EQ(ev[0].callerId.name, "Joao Souza");
    EXPECT_EQ(ev[0].callerId.dateTime, "10011750");
    adsi_tx_free(builder);
}

TEST(SpandspCrossCheck, TheirClipDtmfDecodesWithOurs) {
    adsi_tx_state_t* builder = adsi_tx_init(nullptr, ADSI_STANDARD_CLIP_DTMF);
    uint8_t msg[256];
    // The header of a CLIP-DTMF message is its terminator.
    int len = adsi_add_field(builder, msg, -1, CLIP_DTMF_C_TERMINATED, nullptr, 0);
    // The number follows the header in the same buffer; its length of 10 is given explicitly, so
    // the literal's terminating null is not sent.
    len = adsi_add_field(builder, msg, len, CLIP_DTMF_C_CALLER_NUMBER,
                         reinterpret_cast<const uint8_t*>("1133334444"), 10);
    const auto ev = ourReceiver(spanAdsiTx(ADSI_STANDARD_CLIP_DTMF, msg, len));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].callerId.signalling, Signalling::Dtmf);
    EXPECT_EQ(ev[0].callerId.number, "1133334444");
    adsi_tx_free(builder);
}

// Brazilian caller ID at 6 dB S/N (the two tones together against noise over the whole band),
// made by their transmitter: every caller found, with every digit, and none reported wrong.
TEST(SpandspCrossCheck, TheirBrazilianDtmfCallerIdInNoiseDecodesWithOurs) {
    int exact = 0, wrong = 0;
    for (int i = 0; i < 40; ++i) {
        // Lengths alternate between 10 and 11 digits. The seeds depend only on i, so a failing
        // call comes out the same on every run.
        const std::string number = test::randomDigits(10 + i % 2, "0123456789", 300 + i);
        Samples x = test::silence(samplesFromMs(300));
        // Level and timing vary independently of each other: levels run from -8 to -20, and tones
        // and pauses take 50, 60 or 70 ms. For i = 14 the level is -9, the tones 70 ms and the
        // pauses 60 ms.
        test::append(x, spanDtmfTx("A" + number + "C", -8 - i % 13, 0, 50 + 10 * (i % 3),
                                   50 + 10 * (i / 3 % 3)));
        // Added after the whole signal is in place, so the noise also covers the silence before
        // and after the digits.
        test::addNoiseAtSnr(x, 6.0, 400 + i);
        const auto ev = ourReceiver(x);
        // The size check comes first, so ev[0] is not read when nothing was found.
        exact += ev.size() == 1 && ev[0].callerId.number == number;
        // A malformed message costs an exact result but is not counted as wrong; only a caller
        // reported with another number is.
        for (const auto& e : ev)
            wrong += e.kind == CallerIdEventKind::CallerId && e.callerId.number != number;
    }
    std::printf("Brazilian DTMF caller ID at 6 dB S/N: %d/40 exact, %d wrong\n", exact, wrong);
    EXPECT_EQ(exact, 40);
    EXPECT_EQ(wrong, 0);
}

TEST(SpandspCrossCheck, OurFskMessagesDecodeWithTheirs) {
    CallerIdSignalOptions o;
    o.dateTime = "12251830";
    o.tailMs = 100;
    auto got = spanAdsi(ADSI_STANDARD_CLASS,
                        CallerIdSignal::render("5551234", "MARIA", test::kBell202, o));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, CLASS_MDMF_CALLERID);
    // operator[] adds an empty string for a missing field, so the comparison fails instead of
    // throwing. This is why got is not const.
    EXPECT_EQ(got[0].fields[MCLASS_CALLER_NUMBER], "5551234");
    EXPECT_EQ(got[0].fields[MCLASS_CALLER_NAME], "MARIA");
    EXPECT_EQ(got[0].fields[MCLASS_DATETIME], "12251830");

    got =
        spanAdsi(ADSI_STANDARD_CLASS, CallerIdSignal::render("5551234", "", test::kBell202Sdmf, o));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, CLASS_SDMF_CALLERID);

    // The standard given to spandsp has to change along with the signal: V.23 messages are read as
    // CLIP, Bell 202 ones as CLASS.
    got = spanAdsi(ADSI_STANDARD_CLIP, CallerIdSignal::render("1133334444", "JOSE", test::kV23, o));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, CLIP_MDMF_CALLERID);
    EXPECT_EQ(got[0].fields[CLIP_CALLER_NUMBER], "1133334444");
    EXPECT_EQ(got[0].fields[CLIP_CALLER_NAME], "JOSE");
}

TEST(SpandspCrossCheck, OurDtmfCallerIdDecodesWithTheirs) {
    CallerIdSignalOptions o;
    o.tailMs = 300;
    auto got =
        spanAdsi(ADSI_STANDARD_CLIP_DTMF, CallerIdSignal::render("1133334444", "", test::kDtmf, o));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].fields[CLIP_DTMF_C_CALLER_NUMBER], "1133334444");
}

// --- the acceptance tables through both receivers -----------------------------------------

struct Score {
    int ours = 0, theirs = 0, cases = 0;
};

// Runs the same samples through both receivers with matching limits and scores exact results only.
// An empty expected string means every digit must be refused, so a single one let through fails
// the case.
void judge(Score& s, const Samples& x, const std::string& expected, double twist1 = 10,
           double threshold = -30) {
    DigitDetectorSettings ds;
    ds.twist1Db = twist1;
    ds.minLevelDbm0 = threshold;
    // spandsp gets the reverse twist that reverseTwistDb derives from twist1, cut to whole dB by
    // SpanDtmf.
    SpanDtmf span(twist1, reverseTwistDb(twist1), threshold);
    s.ours += test::detectDtmf(x, ds) == expected;
    s.theirs += span.run(x) == expected;
    ++s.cases;
}

TEST(SpandspCrossCheck, OurDtmfDoesAtLeastAsWellOnTheAcceptanceTables) {
    Score s;
    const std::string all(kAllKeys);
    // Frequency offsets.
    for (double o : {0.015, -0.015}) {
        DigitToneOptions t = test::tones(-10);
        // Both tones shifted by 1.5 % the same way must still be accepted. Below, a shift of 3.5 %
        // in just one tone must be enough to refuse the digit.
        t.lowOffset = t.highOffset = o;
        judge(s, test::digitTones(kAllKeys, t), all);
    }
    for (double o : {0.035, -0.035}) {
        DigitToneOptions t = test::tones(-10);
        t.lowOffset = o;
        judge(s, test::digitTones(kAllKeys, t), "");
        // The low tone is put back first, so only the high one is off frequency.
        t.lowOffset = 0;
        t.highOffset = o;
        judge(s, test::digitTones(kAllKeys, t), "");
    }
    // Twist around the settings.
    for (double tw : {8.0, 10.0}) {
        // Each limit is tested 1 dB inside and 1 dB outside: a setting of 8 must accept a twist of
        // 7 and refuse 9.
        judge(s, test::digitTones(kAllKeys, test::tones(-8, 70, 70, -(tw - 1))), all, tw);
        judge(s, test::digitTones(kAllKeys, test::tones(-8, 70, 70, -(tw + 1))), "", tw);
        const double rev = reverseTwistDb(tw);
        // The level drops by as much as the twist rises, so the two add up to -8 in both reverse
        // cases.
        judge(s, test::digitTones(kAllKeys, test::tones(-8 - (rev - 1), 70, 70, rev - 1)), all, tw);
        judge(s, test::digitTones(kAllKeys, test::tones(-8 - (rev + 1), 70, 70, rev + 1)), "", tw);
    }
    // Dynamic range at threshold -40, and the pair just under / over -30.
    for (double level = -3; level >= -38; level -= 5)
        judge(s, test::digitTones(kAllKeys, test::tones(level)), all, 10, -40);
    // Two equal tones together are 3 dB above either one: -34 each makes a pair of -31, below the
    // threshold, and -32 each makes -29, above it.
    judge(s, test::digitTones(kAllKeys, test::tones(-34)), "");
    judge(s, test::digitTones(kAllKeys, test::tones(-32)), all);
    // Durations.
    judge(s, test::digitTones(kAllKeys, test::tones(-10, 40, 40)), all);
    // At 20 ms the tones are too short to count, though the 40 ms given for the pauses is the same
    // as in the case above.
    judge(s, test::digitTones(kAllKeys, test::tones(-10, 20, 40)), "");

    // Noise: digits right out of 1000 at 15 dB.
    const std::string digits = test::randomDigits(1000, kAllKeys, 42);
    Samples x = test::digitTones(digits, test::tones(-10, 50, 50));
    // Tones of -10 each make a pair of -7, which is 15 dB above noise at -22.
    test::addNoise(x, -22.0);
    SpanDtmf span;
    // Edit distance counts a missed, an extra or a wrong digit as one error each, so one lost
    // digit does not spoil the comparison of all that follow.
    const std::size_t ourErrors = test::editDistance(test::detectDtmf(x), digits);
    const std::size_t theirErrors = test::editDistance(span.run(x), digits);

    std::printf("DTMF acceptance cases passed: ours %d/%d, spandsp %d/%d; errors in 1000 digits "
                "at 15 dB SNR: ours %zu, spandsp %zu\n",
                s.ours, s.cases, s.theirs, s.cases, ourErrors, theirErrors);
    EXPECT_EQ(s.ours, s.cases);
    EXPECT_GE(s.ours, s.theirs);
    EXPECT_LE(ourErrors, theirErrors);
}

TEST(SpandspCrossCheck, OurFskDoesAtLeastAsWellAtLowLevelAndInNoise) {
    // Messages decoded out of 20, per level / noise, by each receiver.
    struct Case {
        // A noise level of 0 or more, such as the 99 below, means that none is added.
        double level, noise;
    };
    int ours = 0, theirs = 0, total = 0;
    // Three conditions of 20 messages each: a weak signal alone, the same with noise 20 dB below
    // it, and a stronger one with noise only 12 dB below.
    for (const Case c : {Case{-37, 99}, Case{-37, -57}, Case{-20, -32}}) {
        for (int i = 0; i < 20; ++i) {
            CallerIdSignalOptions o;
            o.levelDbm0 = c.level;
            o.tailMs = 100;
            // Seeded by i alone, so every condition sends the same 20 numbers and differs only in
            // level and noise.
            const std::string number = test::randomDigits(10, "0123456789", 100 + i);
            Samples x = CallerIdSignal::render(number, "ANA", test::kBell202, o);
            if (c.noise < 0)
                test::addNoise(x, c.noise, 200 + i);
            const auto ev = ourReceiver(x);
            ours += ev.size() == 1 && ev[0].callerId.number == number;
            auto got = spanAdsi(ADSI_STANDARD_CLASS, x);
            // Held to the same rule as ours: exactly one message, with the right number, from the
            // same samples.
            theirs += got.size() == 1 && got[0].fields[MCLASS_CALLER_NUMBER] == number;
            ++total;
        }
    }
    std::printf("FSK messages decoded: ours %d/%d, spandsp %d/%d\n", ours, total, theirs, total);
    EXPECT_EQ(ours, total);
    EXPECT_GE(ours, theirs);
}

} // namespace
} // namespace quirofone::dsp
