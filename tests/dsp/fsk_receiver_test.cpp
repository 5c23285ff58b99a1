// The FSK caller-ID receiver on the line as exchanges send it: bit rates and tones off the
// nominal (spandsp's modulator, not ours), messages without a seizure at every level, marks with
// no message, carriers that stop short, the same audio cut into blocks of every size, message
// waiting, formats that are not ours, and noise against spandsp's receiver.

#include "test_signals.h"

#include "tests/support/spandsp_fsk_sender.h"

#include "quirofone/dsp/caller_id_message.h"
#include "quirofone/dsp/caller_id_receiver.h"
#include "quirofone/dsp/fsk_caller_id_receiver.h"

#include <spandsp.h>

#include <gtest/gtest.h>

#include <map>

namespace quirofone::dsp {
namespace {

using test::Samples;
using Bytes = std::vector<std::uint8_t>;

// How a transmitter sends: its modem, its errors, its preamble and its level.
struct Transmitter {
    Signalling modem = Signalling::Bell202;
    double rateError = 0;  // relative, 0.02: 2 % fast
    double toneError = 0;  // both tones, relative
    int seizureBits = 300; // 0101...
    int markBits = 180;
    double levelDbm0 = -15;
};

// spandsp's modulator sends the message's characters (start, 8 bits, stop) after the preamble,
// with 100 ms of silence before and after.
Samples transmit(const Bytes& message, const Transmitter& t) {
    const FskTones tones = fskTones(t.modem);
    bina::spandsp_fsk::Sender sender;
    sender.spaceHz = tones.spaceHz * (1 + t.toneError);
    sender.markHz = tones.markHz * (1 + t.toneError);
    sender.baud = kFskBaud * (1 + t.rateError);
    sender.levelDbm0 = t.levelDbm0;
    sender.seizureBits = t.seizureBits;
    sender.markBits = t.markBits;
    Samples out = test::silence(samplesFromMs(100));
    test::append(out, bina::spandsp_fsk::send(message, sender));
    test::append(out, test::silence(samplesFromMs(100)));
    return out;
}

Bytes callerIdMessage(const std::string& number, const std::string& name) {
    CallerId id;
    id.dateTime = "03151230";
    id.number = number;
    id.name = name;
    std::uint8_t buf[kMaxMessageBytes];
    return Bytes(buf, buf + encodeCallerIdMessage(id, MessageFormat::Mdmf, buf));
}

// What the line receiver reports of FSK, fed in blocks of `block` samples, with a second of
// silence after so that whatever was going on ends.
std::vector<CallerIdEvent> fskEvents(const Samples& x, std::size_t block = 160) {
    CallerIdReceiver rx;
    std::vector<CallerIdEvent> out;
    CallerIdEvent e;
    auto drain = [&] {
        while (rx.poll(e))
            if (e.kind == CallerIdEventKind::CallerId ||
                e.kind == CallerIdEventKind::MalformedMessage ||
                e.kind == CallerIdEventKind::MessageWaiting)
                out.push_back(e);
    };
    for (std::size_t i = 0; i < x.size(); i += block) {
        rx.feed(std::span(x).subspan(i, std::min(block, x.size() - i)));
        drain();
    }
    rx.feed(test::silence(samplesFromMs(1000)));
    drain();
    return out;
}

// Exactly one caller ID with this number and name, and nothing else.
testing::AssertionResult decodes(const Samples& x, const std::string& number,
                                 const std::string& name) {
    const auto ev = fskEvents(x);
    if (ev.size() != 1)
        return testing::AssertionFailure() << ev.size() << " events";
    if (ev[0].kind != CallerIdEventKind::CallerId)
        return testing::AssertionFailure() << toString(ev[0].kind) << ' ' << toString(ev[0].error);
    if (ev[0].callerId.number != number || ev[0].callerId.name != name)
        return testing::AssertionFailure()
               << "got " << ev[0].callerId.number << " / " << ev[0].callerId.name;
    return testing::AssertionSuccess();
}

struct RateCase {
    Signalling modem;
    double rateError;
    int seizureBits;
};

class BitRate : public testing::TestWithParam<RateCase> {};

// Exchanges run their bit clocks off the standard: each message keeps its own clock.
TEST_P(BitRate, MessagesDecodeWithTheirClockOffByUpToSevenPerCent) {
    const RateCase c = GetParam();
    for (int i = 0; i < 4; ++i) {
        const std::string number = test::randomDigits(10, "0123456789", 40 + i);
        Transmitter t;
        t.modem = c.modem;
        t.rateError = c.rateError;
        t.seizureBits = c.seizureBits;
        t.markBits = c.seizureBits ? 180 : 80;
        t.levelDbm0 = -8 - 4 * i;
        EXPECT_TRUE(decodes(transmit(callerIdMessage(number, "CELL PHONE   AZ"), t), number,
                            "CELL PHONE   AZ"))
            << toString(c.modem) << ' ' << c.rateError * 100 << " % seizure " << c.seizureBits
            << " level " << t.levelDbm0;
    }
}

std::vector<RateCase> rateCases() {
    std::vector<RateCase> v;
    for (const Signalling modem : {Signalling::Bell202, Signalling::V23})
        for (const double e : {-0.07, -0.05, -0.03, -0.01, 0.01, 0.03, 0.05, 0.07})
            for (const int seizure : {300, 0})
                v.push_back({modem, e, seizure});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Table, BitRate, testing::ValuesIn(rateCases()));

// A line's response: two one-pole low-passes, which leave 2200 Hz about 8 dB under 1200 Hz
// (and 2100 under 1300 Hz a little less), brought back to the level it had.
void tilt(Samples& x) {
    double before = 0, after = 0;
    std::vector<double> y(x.begin(), x.end());
    for (int pass = 0; pass < 2; ++pass) {
        double state = 0;
        for (double& v : y)
            v = state = 0.7 * state + 0.3 * v;
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        before += static_cast<double>(x[i]) * x[i];
        after += y[i] * y[i];
    }
    const double gain = std::sqrt(before / after);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<std::int16_t>(std::lround(y[i] * gain));
}

// A landline that runs 1 to 2 % fast in tones and bit rate alike, with space weaker than mark
// and line noise: as recordings of real exchanges show.
TEST(FskReceiver, ALineRunningTwoPerCentFastDecodes) {
    for (const Signalling modem : {Signalling::Bell202, Signalling::V23})
        for (int i = 0; i < 6; ++i) {
            Transmitter t;
            t.modem = modem;
            t.rateError = t.toneError = 0.01 + 0.002 * i;
            t.markBits = 80;
            t.levelDbm0 = -12 - 3 * i;
            const std::string number = test::randomDigits(10, "0123456789", 70 + i);
            Samples x = transmit(callerIdMessage(number, "Susan Jones"), t);
            tilt(x);
            test::addNoise(x, -65, 80 + i);
            EXPECT_TRUE(decodes(x, number, "Susan Jones")) << toString(modem) << " case " << i;
        }
}

// A sound device's DC offset, as large as a weak line's signal, changes nothing.
TEST(FskReceiver, ADcOffsetChangesNothing) {
    for (const Signalling modem : {Signalling::Bell202, Signalling::V23})
        for (const double offset : {-3000.0, 1000.0, 3000.0}) {
            Transmitter t;
            t.modem = modem;
            t.levelDbm0 = -35;
            Samples x = transmit(callerIdMessage("2155556666", "ANA"), t);
            for (auto& v : x)
                v = static_cast<std::int16_t>(std::lround(v + offset));
            EXPECT_TRUE(decodes(x, "2155556666", "ANA")) << toString(modem) << ' ' << offset;
        }
}

struct LeadInCase {
    Signalling modem;
    int markBits;
};

class WithoutSeizure : public testing::TestWithParam<LeadInCase> {};

// With no seizure the bit timing has only the message's own transitions to go by; no level may
// be a blind spot.
TEST_P(WithoutSeizure, MessagesDecodeAtEveryLevel) {
    const LeadInCase c = GetParam();
    int missed = 0;
    for (double level = -50; level <= -5; level += 0.25) {
        Transmitter t;
        t.modem = c.modem;
        t.seizureBits = 0;
        t.markBits = c.markBits;
        t.levelDbm0 = level;
        const std::string number = test::randomDigits(10, "0123456789", static_cast<int>(level));
        const bool ok = decodes(transmit(callerIdMessage(number, "ANA"), t), number, "ANA");
        missed += !ok;
        EXPECT_TRUE(ok) << toString(c.modem) << " at " << level << " dBm0";
    }
    EXPECT_EQ(missed, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, WithoutSeizure,
                         testing::Values(LeadInCase{Signalling::V23, 180},
                                         LeadInCase{Signalling::Bell202, 80},
                                         LeadInCase{Signalling::Bell202, 180}));

// A mark that ends without a message (a loud one leaves the demodulator deciding for a while)
// is no message at all.
TEST(FskReceiver, AMarkWithNoMessageRaisesNothing) {
    for (const Signalling modem : {Signalling::Bell202, Signalling::V23})
        for (const double level : {-30.0, -10.0, -5.0, 0.0, 3.0})
            for (const int seizure : {0, 300}) {
                Transmitter t;
                t.modem = modem;
                t.seizureBits = seizure;
                t.levelDbm0 = level;
                const auto ev = fskEvents(transmit({}, t));
                EXPECT_TRUE(ev.empty())
                    << toString(modem) << " at " << level << " dBm0, seizure " << seizure << ": "
                    << toString(ev[0].kind) << ' ' << toString(ev[0].error);
            }
}

// The events a line gives, as text: what, when, and the number.
std::string describe(const std::vector<CallerIdEvent>& ev) {
    std::string s;
    for (const auto& e : ev)
        s += std::to_string(e.sample) + ' ' + toString(e.kind) + ' ' + toString(e.error) + ' ' +
             e.callerId.number + '\n';
    return s;
}

// Sound devices deliver blocks of any size: the same audio must give the same events at the same
// samples however it is cut. Carriers that drop for a moment and for good are the hard cases.
TEST(FskReceiver, EventsAndTheirTimesDoNotDependOnBlockSize) {
    Transmitter t;
    t.levelDbm0 = -12;
    const Samples whole = transmit(callerIdMessage("1133334444", "MARIA SILVA"), t);
    // The message starts after 100 ms of silence and 480 bits of preamble.
    const std::size_t message = samplesFromMs(100) + 480 * kSampleRate / kFskBaud;
    struct Case {
        const char* what;
        std::size_t from, length; // silenced, from the start of the message
    };
    // A carrier that drops for 5 to 7 ms is lost for a few samples only.
    for (const Case c :
         {Case{"whole", 0, 0}, Case{"cut for good", 120, 100000}, Case{"2 ms gone", 200, 16},
          Case{"5.5 ms gone", 333, 44}, Case{"6 ms gone", 301, 48}, Case{"6.5 ms gone", 365, 52},
          Case{"7 ms gone", 397, 56}, Case{"10 ms gone", 461, 80}}) {
        Samples x = whole;
        for (std::size_t i = message + c.from; i < std::min(x.size(), message + c.from + c.length);
             ++i)
            x[i] = 0;
        const std::string reference = describe(fskEvents(x, 1));
        EXPECT_FALSE(reference.empty()) << c.what;
        for (const std::size_t block : {7u, 40u, 64u, 80u, 160u, 257u, 1600u})
            EXPECT_EQ(describe(fskEvents(x, block)), reference)
                << c.what << ", blocks of " << block;
    }
}

TEST(FskReceiver, ACarrierLostMidMessageIsTruncatedWhereItStops) {
    Transmitter t;
    const Samples whole = transmit(callerIdMessage("1133334444", "MARIA SILVA"), t);
    const std::size_t cut = samplesFromMs(100) + (480 + 100) * kSampleRate / kFskBaud;
    Samples x(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    test::append(x, test::silence(samplesFromMs(500)));
    const auto ev = fskEvents(x);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, CallerIdEventKind::MalformedMessage);
    EXPECT_EQ(ev[0].error, MessageError::Truncated);
    // Within a few milliseconds of the carrier's end.
    EXPECT_GE(ev[0].sample, cut);
    EXPECT_LE(ev[0].sample, cut + samplesFromMs(10));
}

// A message given up was stamped one sample past the audio it was found in, where the carrier
// stopped and where the characters stopped with the carrier still on.
TEST(FskReceiver, AMessageGivenUpIsStampedWithinTheAudioGiven) {
    const Bytes whole = callerIdMessage("1133334444", "MARIA SILVA");
    const Bytes cut(whole.begin(), whole.begin() + 12);
    for (const int markAfter : {0, 60}) {
        CallerIdSignalOptions o;
        o.postMarkBits = markAfter;
        o.tailMs = 300;
        const Samples x = CallerIdSignal::renderMessage(cut, Signalling::Bell202, o);
        FskCallerIdReceiver rx(Signalling::Bell202);
        int truncated = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            rx.feed(std::span(x).subspan(i, 1));
            FskMessageResult r;
            while (rx.poll(r)) {
                EXPECT_LE(r.sample, rx.sampleTime()) << markAfter << " bits of mark after";
                truncated += r.error == MessageError::Truncated;
            }
        }
        EXPECT_EQ(truncated, 1) << markAfter << " bits of mark after";
    }
}

TEST(FskReceiver, TheWeakestLinesAreHeard) {
    for (const Signalling modem : {Signalling::Bell202, Signalling::V23})
        for (const double level : {-50.0, -53.0, -55.0}) {
            Transmitter t;
            t.modem = modem;
            t.levelDbm0 = level;
            EXPECT_TRUE(
                decodes(transmit(callerIdMessage("2155556666", "ANA"), t), "2155556666", "ANA"))
                << toString(modem) << " at " << level << " dBm0";
        }
}

TEST(FskReceiver, MessageWaitingIsReportedAsWhatItIs) {
    struct Case {
        Signalling modem;
        MessageFormat format;
        bool active;
    };
    for (const Case c : {Case{Signalling::Bell202, MessageFormat::Mdmf, true},
                         Case{Signalling::Bell202, MessageFormat::Mdmf, false},
                         Case{Signalling::Bell202, MessageFormat::Sdmf, true},
                         Case{Signalling::V23, MessageFormat::Mdmf, false}}) {
        MessageWaiting mw;
        mw.active = c.active;
        mw.dateTime = "04161607";
        std::uint8_t buf[kMaxMessageBytes];
        const std::size_t n = encodeMessageWaiting(mw, c.format, buf);
        Transmitter t;
        t.modem = c.modem;
        const auto ev = fskEvents(transmit(Bytes(buf, buf + n), t));
        ASSERT_EQ(ev.size(), 1u) << toString(c.modem) << ' ' << toString(c.format);
        EXPECT_EQ(ev[0].kind, CallerIdEventKind::MessageWaiting);
        EXPECT_EQ(ev[0].messageWaiting.active, c.active);
        EXPECT_EQ(ev[0].messageWaiting.format, c.format);
        EXPECT_EQ(ev[0].messageWaiting.signalling, c.modem);
        EXPECT_EQ(ev[0].signalling, c.modem);
    }
}

// Other messages (ADSI, charge, SMS, ...) are not ours to decode, and not malformed either.
TEST(FskReceiver, FormatsWeDoNotDecodeRaiseNothing) {
    for (const std::uint8_t type : {0x81, 0x86, 0x89, 0x00, 0x42}) {
        Bytes m{type, 6, 0x01, 4, 'a', 'b', 'c', 'd'};
        m.push_back(messageChecksum(m));
        for (const Signalling modem : {Signalling::Bell202, Signalling::V23}) {
            Transmitter t;
            t.modem = modem;
            EXPECT_TRUE(fskEvents(transmit(m, t)).empty()) << int{type} << ' ' << toString(modem);
        }
    }
}

// The demodulators run only where there is FSK: not on silence, noise or digits, and from the
// mark before a message on.
TEST(FskReceiver, TheDemodulatorRunsOnlyWhereThereIsFsk) {
    auto demodulatedShare = [](const Samples& x, Signalling modem) {
        FskCallerIdReceiver rx(modem);
        std::size_t on = 0;
        for (std::size_t i = 0; i < x.size(); i += 80) {
            rx.feed(std::span(x).subspan(i, std::min<std::size_t>(80, x.size() - i)));
            on += rx.demodulating();
        }
        return static_cast<double>(on) / static_cast<double>((x.size() + 79) / 80);
    };
    Samples noise = test::silence(samplesFromMs(5000));
    test::addNoise(noise, -20, 3);
    const Samples digits =
        test::digitTones("1234567890*#ABCD1234567890*#ABCD", test::tones(-10, 50, 50));
    for (const Signalling modem : {Signalling::Bell202, Signalling::V23}) {
        EXPECT_EQ(demodulatedShare(test::silence(samplesFromMs(5000)), modem), 0.0);
        EXPECT_EQ(demodulatedShare(noise, modem), 0.0);
        EXPECT_EQ(demodulatedShare(digits, modem), 0.0);
        Transmitter t;
        t.modem = modem;
        Samples call = transmit(callerIdMessage("1133334444", "MARIA"), t);
        test::append(call, test::silence(samplesFromMs(2000)));
        // On for the mark and the message (about 0.5 s of 2.8 s), off again after.
        const double share = demodulatedShare(call, modem);
        EXPECT_GT(share, 0.1) << toString(modem);
        EXPECT_LT(share, 0.4) << toString(modem);
    }
}

// A single block of mark, as a message's trailing mark leaves, starts no demodulator. Blocks of
// mark that keep coming back, each alone, start it once the gate could give it no more of what
// came before; a message right after them is decoded all the same.
TEST(FskReceiver, LoneMarkBlocksStartTheDemodulatorOnlyWhenTheyKeepComing) {
    for (const Signalling modem : {Signalling::Bell202, Signalling::V23}) {
        // Blocks of the gate's 80 samples from the start: `count` of mark, each with one of
        // silence after it.
        auto loneMarks = [&](int count) {
            Samples x = test::silence(800);
            for (int i = 0; i < count; ++i) {
                Samples mark = test::silence(80);
                test::addSine(mark, fskTones(modem).markHz, -15);
                test::append(x, mark);
                test::append(x, test::silence(80));
            }
            return x;
        };
        auto demodulated = [&](const Samples& x) {
            FskCallerIdReceiver rx(modem);
            bool on = false;
            for (std::size_t i = 0; i < x.size(); i += 80) {
                rx.feed(std::span(x).subspan(i, std::min<std::size_t>(80, x.size() - i)));
                on = on || rx.demodulating();
            }
            return on;
        };
        Samples one = loneMarks(1);
        test::append(one, test::silence(4000));
        EXPECT_FALSE(demodulated(one)) << toString(modem);

        Samples many = loneMarks(12);
        EXPECT_TRUE(demodulated(many)) << toString(modem);
        Transmitter t;
        t.modem = modem;
        t.seizureBits = 0;
        const Samples call = transmit(callerIdMessage("1133334444", "MARIA"), t);
        // Two blocks of the transmission's leading silence: the demodulator is still on.
        many.insert(many.end(), call.begin() + samplesFromMs(80), call.end());
        const auto ev = fskEvents(many);
        ASSERT_EQ(ev.size(), 1u) << toString(modem);
        EXPECT_EQ(ev[0].callerId.number, "1133334444") << toString(modem);
    }
}

// spandsp's receiver on what spandsp sends, beside ours: at 6 and 4 dB S/N ours decodes at least
// as many, and reports nothing wrong.
struct SpandspCount {
    int messages = 0;
    std::string number;
};

void countSpandsp(void* user, const std::uint8_t* m, int len) {
    auto& c = *static_cast<SpandspCount*>(user);
    ++c.messages;
    for (int pos = 2; pos + 1 < len; pos += 2 + m[pos + 1])
        if (m[pos] == MCLASS_CALLER_NUMBER)
            c.number.assign(reinterpret_cast<const char*>(m + pos + 2), m[pos + 1]);
}

TEST(FskReceiver, InNoiseAtLeastAsGoodAsSpandsp) {
    for (const Signalling modem : {Signalling::Bell202, Signalling::V23})
        for (const double snr : {6.0, 4.0}) {
            int ours = 0, theirs = 0, wrong = 0;
            for (int i = 0; i < 20; ++i) {
                const std::string number = test::randomDigits(10, "0123456789", 300 + i);
                const int standard =
                    modem == Signalling::Bell202 ? ADSI_STANDARD_CLASS : ADSI_STANDARD_CLIP;
                const Bytes m = callerIdMessage(number, "MARIA SILVA");
                adsi_tx_state_t* tx = adsi_tx_init(nullptr, standard);
                adsi_tx_put_message(tx, m.data(), static_cast<int>(m.size()) - 1);
                const double level = -30 + i;
                Samples x = test::silence(samplesFromMs(100));
                std::int16_t buf[160];
                while (const int n = adsi_tx(tx, buf, 160))
                    x.insert(x.end(), buf, buf + n);
                adsi_tx_free(tx);
                test::append(x, test::silence(samplesFromMs(200)));
                // To the level while on, then the noise under it.
                double power = 0;
                std::size_t on = 0;
                for (const auto v : x)
                    if (v != 0) {
                        power += static_cast<double>(v) * v;
                        ++on;
                    }
                const double gain = std::pow(10, (level - meanSquareToDbm0(power / on)) / 20);
                for (auto& v : x)
                    v = static_cast<std::int16_t>(std::lround(v * gain));
                test::addNoise(x, level - snr, 500 + i);

                const auto ev = fskEvents(x);
                for (const auto& e : ev)
                    if (e.kind == CallerIdEventKind::CallerId)
                        (e.callerId.number == number ? ours : wrong)++;
                SpandspCount c;
                adsi_rx_state_t* rx = adsi_rx_init(nullptr, standard, countSpandsp, &c);
                adsi_rx(rx, x.data(), static_cast<int>(x.size()));
                adsi_rx_free(rx);
                theirs += c.messages == 1 && c.number == number;
            }
            std::printf("%s at S/N %.0f dB: ours %d/20, spandsp %d/20\n", toString(modem), snr,
                        ours, theirs);
            EXPECT_GE(ours, theirs) << toString(modem) << ' ' << snr;
            EXPECT_GT(ours, 0) << toString(modem) << ' ' << snr;
            EXPECT_EQ(wrong, 0) << toString(modem) << ' ' << snr;
        }
}

} // namespace
} // namespace quirofone::dsp
