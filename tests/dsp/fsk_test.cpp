// FSK caller ID: modem bit errors, whole messages in both standards, malformed messages.

#include "test_signals.h"

#include "quirofone/dsp/caller_id_message.h"
#include "quirofone/dsp/fsk.h"
#include "quirofone/dsp/fsk_caller_id_receiver.h"
#include "quirofone/dsp/fsk_character_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace quirofone::dsp {
namespace {

using test::Samples;

// The buffer is sized by what the modulator says remains, then trimmed to the count that generate
// returns. That call is evaluated before the resize takes effect, so it still fills the full
// buffer.
Samples modulate(Signalling standard, double levelDbm0, std::vector<std::uint8_t> bits) {
    FskModulator m(standard, levelDbm0);
    m.start(std::move(bits));
    Samples out(m.remainingSamples());
    out.resize(m.generate(out));
    return out;
}

class FskStandards : public testing::TestWithParam<Signalling> {};

// The demodulator and the character decoder together, characters back to back as a message
// sends them: none wrong in 10000 at 9 dB S/N.
TEST_P(FskStandards, NoCharacterErrorsIn10000AtMinus15SignalMinus24Noise) {
    // The preamble comes first, so the characters decoded from it land in rx ahead of the payload
    // and the payload has to be searched for below.
    FskBits tx;
    tx.seizure(100);
    tx.mark(50);
    std::vector<std::uint8_t> payload;
    std::uint64_t r = 99;
    for (int i = 0; i < 10000; ++i) {
        // A linear congruential generator from a fixed start value, so each run sends the same
        // payload. The multiplication wraps modulo 2^64, which is well defined for unsigned
        // integers. The byte is taken from bits 40 to 47 because the low bits of such a generator
        // repeat after short periods.
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        payload.push_back(static_cast<std::uint8_t>(r >> 40));
        tx.byte(payload.back());
    }
    // Mark after the last character keeps the carrier on past its stop bit. Without it the audio
    // would end with the payload itself, leaving nothing to follow the last character through the
    // demodulator.
    tx.mark(20);
    Samples x = modulate(GetParam(), -15.0, tx.bits);
    test::addNoise(x, -24.0, 3);

    FskDemodulator demod(GetParam());
    FskCharacterDecoder decoder;
    std::vector<std::uint8_t> rx;
    std::size_t unframed = 0;
    // The decoder lives outside the callback and so keeps its state from one span to the next; a
    // character may begin in one and end in another. Soft values and carrier flags are handed on
    // together, as the decoder takes both.
    demod.feed(x, [&](std::span<const float> soft, std::span<const std::uint8_t> carrier) {
        decoder.feed(soft, carrier, [&](const FskCharacterDecoder::Character& c) {
            // The seizure's characters come first; the payload starts after the mark.
            if (c.framed)
                rx.push_back(c.byte);
            else
                ++unframed;
            // Each character is accepted, framed or not, so no message rule ends the run early and
            // the counts cover the whole stream.
            return FskCharacterDecoder::Verdict::Take;
        });
    });
    ASSERT_GE(rx.size(), payload.size());
    // The first 16 payload bytes serve as the marker for where the payload starts in rx. They are
    // 128 pseudorandom bits, so a chance match in the preamble is not a concern. An error within
    // these 16 shows up as "payload not found" and not as an error count.
    const auto head = std::span(payload).first(16);
    const auto it = std::search(rx.begin(), rx.end(), head.begin(), head.end());
    ASSERT_NE(it, rx.end()) << "payload not found";
    const std::size_t start = static_cast<std::size_t>(it - rx.begin());
    // Keeps rx[start + i] in range in the loop below. Characters decoded after the payload are
    // ignored, but one lost inside it shifts all that follow and is counted as many errors, or
    // leaves too few and fails here.
    ASSERT_GE(rx.size() - start, payload.size());
    std::size_t errors = 0;
    for (std::size_t i = 0; i < payload.size(); ++i)
        errors += rx[start + i] != payload[i];
    std::printf("%s: %zu character errors in %zu at 9 dB SNR, %zu unframed\n", toString(GetParam()),
                errors, payload.size(), unframed);
    EXPECT_EQ(errors, 0u);
    // Unlike the error count, this one is not limited to the payload: an unframed character in the
    // preamble or the trailing mark fails it too.
    EXPECT_EQ(unframed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Both, FskStandards, testing::Values(Signalling::Bell202, Signalling::V23));

// Runs one standard's receiver over the audio in blocks of 160 samples, the last one shorter if
// need be, and empties its queue after each block. No silence is added at the end, so a message
// has to finish, or be given up, within x itself; the callers set tailMs to leave room for that.
std::vector<FskMessageResult> receive(Signalling standard, const Samples& x) {
    FskCallerIdReceiver rx(standard);
    std::vector<FskMessageResult> out;
    for (std::size_t i = 0; i < x.size(); i += 160) {
        rx.feed(std::span(x).subspan(i, std::min<std::size_t>(160, x.size() - i)));
        FskMessageResult r;
        while (rx.poll(r))
            out.push_back(r);
    }
    return out;
}

// One rendered call and the line it arrives on. The fields double as the expected result, with two
// adjustments made in the test: the name is dropped for SDMF, and an empty number is expected back
// as an absence reason.
struct MessageCase {
    SignalKind kind;
    double level;
    double noise; // dBm0, or > 0 for none
    const char* number;
    const char* name;
};

class FskMessage : public testing::TestWithParam<MessageCase> {};

// Renders a call, decodes it with the receiver of its own standard and compares each field, then
// plays the same samples to the receiver of the other standard.
TEST_P(FskMessage, DecodesEveryField) {
    const MessageCase c = GetParam();
    CallerIdSignalOptions o;
    o.levelDbm0 = c.level;
    o.dateTime = "12251830";
    o.leadMs = 50;
    o.tailMs = 50;
    Samples x = CallerIdSignal::render(c.number, c.name, c.kind, o);
    if (c.noise <= 0)
        test::addNoise(x, c.noise, 11);
    const Signalling standard = c.kind.signalling;
    const auto got = receive(standard, x);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].error, MessageError::None);
    const CallerId& id = got[0].callerId;
    EXPECT_EQ(id.number, c.number);
    const bool sdmf = c.kind.format == MessageFormat::Sdmf;
    // SDMF carries only a date and a number, so the name is expected empty there whatever the
    // table holds.
    EXPECT_EQ(id.name, sdmf ? "" : c.name);
    EXPECT_EQ(id.dateTime, "12251830");
    EXPECT_EQ(id.format, sdmf ? MessageFormat::Sdmf : MessageFormat::Mdmf);
    EXPECT_EQ(id.signalling, standard);
    // An empty number does not come back as a mere blank: the parsed message has to give
    // Unavailable as the reason. With a number present the reason has to be None.
    EXPECT_EQ(id.numberAbsence,
              std::string(c.number).empty() ? AbsenceReason::Unavailable : AbsenceReason::None);

    // The other standard's receiver must stay quiet on it.
    const Signalling other = standard == Signalling::V23 ? Signalling::Bell202 : Signalling::V23;
    EXPECT_TRUE(receive(other, x).empty());
}

// Where there is noise it lies 20 dB under the signal: -37 against -57, and -10 against -30. A
// noise of 1 is above zero and so leaves the audio as rendered. The last two rows have no number,
// and the last has no name either.
INSTANTIATE_TEST_SUITE_P(Table, FskMessage,
                         testing::Values(MessageCase{test::kBell202Sdmf, -37, 1, "11987654321", ""},
                                         MessageCase{test::kBell202, -37, 1, "1133334444",
                                                     "MARIA SILVA"},
                                         MessageCase{test::kV23, -37, 1, "2122223333", "JOAO"},
                                         MessageCase{test::kBell202Sdmf, -37, -57, "5551234", ""},
                                         MessageCase{test::kBell202, -37, -57, "5551234", "ANA"},
                                         MessageCase{test::kV23, -37, -57, "5551234", "ANA"},
                                         MessageCase{test::kBell202, -10, -30, "", "PEDRO"},
                                         MessageCase{test::kV23, -10, -30, "", ""}));

// An empty result means more than no caller ID: a carrier at this level must not start a message
// that is then reported as truncated or malformed.
TEST(FskMessage, TooWeakACarrierIsNotListenedTo) {
    CallerIdSignalOptions o;
    o.levelDbm0 = -62;
    const Samples x = CallerIdSignal::render("123", "X", test::kBell202, o);
    EXPECT_TRUE(receive(Signalling::Bell202, x).empty());
}

// The receiver has to report the message it had begun, exactly once, and with no partial fields.
// Ten characters end inside the date, since the number's digits begin only at byte 14.
TEST(FskMessage, CarrierLostMidMessageIsReportedTruncated) {
    CallerIdSignalOptions o;
    o.tailMs = 100;
    // The cut is counted from the first sample, so it relies on the options adding no silence in
    // front. A lead would move the cut towards the start of the message, or into the preamble.
    Samples x = CallerIdSignal::render("1133334444", "MARIA SILVA", test::kBell202, o);
    // Seizure 300 + mark 180 bits, then the message: cut after about ten characters.
    const std::size_t cut = (300 + 180 + 100) * kSampleRate / kFskBaud;
    std::fill(x.begin() + cut, x.end(), 0);
    const auto got = receive(Signalling::Bell202, x);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].error, MessageError::Truncated);
    EXPECT_TRUE(got[0].callerId.number.empty());
}

// Damages a single bit so that the message stays well formed: '1' is 0x31 and is sent lowest bit
// first, so clearing its first data bit gives 0x30, the digit '0'. The number is still printable
// and the lengths still agree, which leaves the checksum as the one thing that can tell.
TEST(FskMessage, CorruptedCharacterFailsTheChecksum) {
    CallerIdSignalOptions o;
    o.tailMs = 50;
    Samples x = CallerIdSignal::render("1133334444", "MARIA", test::kV23, o);
    // Turn the first data bit of the number's first digit '1' (byte 14 of the message, after
    // 300 + 180 bits of preamble: bit 480 + 140 + 1 of the stream, a mark) into a space.
    const std::size_t at = (621 * kSampleRate + kFskBaud - 1) / kFskBaud;
    // 2100 Hz is the V.23 space tone. The samples are replaced and not mixed, so nothing of the
    // mark is left in that bit.
    const double w = 2.0 * std::numbers::pi * 2100.0 / kSampleRate;
    for (int i = 0; i < 7; ++i)
        x[at + i] = static_cast<std::int16_t>(sineAmplitude(-10) * std::sin(w * i));
    const auto got = receive(Signalling::V23, x);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].error, MessageError::BadChecksum);
    EXPECT_TRUE(got[0].callerId.number.empty());
}

// Message bytes with the right checksum appended.
std::vector<std::uint8_t> withSum(std::vector<std::uint8_t> m) {
    m.push_back(messageChecksum(m));
    return m;
}

// Builds an MDMF caller ID: type 0x80, a length byte, the parameters and the checksum. The length
// counts the parameters alone, which therefore must not exceed 255 bytes. The contents are not
// checked, so a table can put a faulty parameter under a correct checksum and see it refused for
// its own fault.
std::vector<std::uint8_t> mdmf(std::vector<std::uint8_t> params) {
    std::vector<std::uint8_t> m{0x80, static_cast<std::uint8_t>(params.size())};
    m.insert(m.end(), params.begin(), params.end());
    return withSum(m);
}

// A message that the parser must refuse, and the exact error it must give; the text names the case
// when an expectation fails.
struct Malformed {
    const char* what;
    std::vector<std::uint8_t> bytes;
    MessageError error;
};

class MalformedMessage : public testing::TestWithParam<Malformed> {};

// The number is filled in beforehand to show that a refused message does not write to the caller's
// object, even when a valid number comes before the fault, as in the "unknown parameter" case.
TEST_P(MalformedMessage, IsRejectedWithItsReasonAndNothingReported) {
    CallerId id;
    id.number = "untouched";
    EXPECT_EQ(parseCallerIdMessage(GetParam().bytes, id), GetParam().error) << GetParam().what;
    EXPECT_EQ(id.number, "untouched");
}

// Number "123" and name "AB": nine bytes of parameters, so twelve in all with type, length and
// checksum. Other cases are made by damaging this one, or by handing it to the message waiting
// parser.
const std::vector<std::uint8_t> kGood = mdmf({0x02, 3, '1', '2', '3', 0x07, 2, 'A', 'B'});

std::vector<std::uint8_t> badSum() {
    auto m = kGood;
    // One flipped bit in the last byte spoils the checksum while the type, length and parameters
    // stay valid, so no other error can be the cause.
    m.back() ^= 1;
    return m;
}

// The cases separate several kinds of failure. Fewer bytes than the length byte promises is
// Truncated: "cut short" keeps 9 of 12. A parameter that overruns a complete message is BadLength:
// it claims 9 bytes where 2 follow. Contents that fit but are not acceptable are BadValue, such as
// a number of 21 digits. A valid message of another type is UnknownType, as this parser takes
// caller IDs only.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedMessage,
    testing::Values(
        Malformed{"bad checksum", badSum(), MessageError::BadChecksum},
        Malformed{"cut short", {kGood.begin(), kGood.end() - 3}, MessageError::Truncated},
        Malformed{"only a type", {0x80}, MessageError::Truncated},
        Malformed{"parameter runs past the data", mdmf({0x02, 9, '1', '2'}),
                  MessageError::BadLength},
        Malformed{"parameter header cut", mdmf({0x02, 1, '1', 0x07}), MessageError::BadLength},
        Malformed{"unknown parameter", mdmf({0x02, 1, '1', 0x42, 1, 'x'}),
                  MessageError::UnknownParameter},
        Malformed{"date not 8 long", mdmf({0x01, 4, '1', '2', '3', '4'}), MessageError::BadLength},
        Malformed{"date not digits", mdmf({0x01, 8, '1', '2', '3', '4', '5', '6', '7', 'x'}),
                  MessageError::BadValue},
        Malformed{"control character in number", mdmf({0x02, 2, '1', 0x07}),
                  MessageError::BadValue},
        Malformed{"number too long",
                  mdmf({0x02, 21,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',
                        '1',  '2', '3', '4', '5', '6', '7', '8', '9', '0', '1'}),
                  MessageError::BadValue},
        Malformed{"unknown absence reason", mdmf({0x04, 1, 'X'}), MessageError::BadValue},
        Malformed{"absence reason too long", mdmf({0x08, 2, 'O', 'P'}), MessageError::BadValue},
        Malformed{"empty name", mdmf({0x07, 0}), MessageError::BadValue},
        Malformed{"SDMF without number", withSum({0x04, 8, '0', '1', '0', '1', '1', '2', '0', '0'}),
                  MessageError::BadLength},
        Malformed{"message waiting", withSum({0x82, 3, 0x0B, 1, 0xFF}),
                  MessageError::UnknownType}));

// The end of the message comes from its length byte and not from the size of the input. The
// parameters take 24 bytes, so the checksum is byte 26 counting from zero, and the 0x55 added as
// byte 27 must change nothing. Parameter 0x11 must be accepted as well, unlike the unknown 0x42 in
// the table above.
TEST(CallerIdMessage, ParsesEtsiAndBellParametersAndIgnoresTrailingBytes) {
    auto m = mdmf({0x01, 8,    '0', '3',  '1',  '5', '0', '9', '4', '5',  0x04, 1,
                   'P',  0x11, 1,   0x01, 0x03, 3,   '9', '9', '9', 0x08, 1,    'O'});
    m.push_back(0x55); // after the checksum: not part of it
    CallerId id;
    ASSERT_EQ(parseCallerIdMessage(m, id), MessageError::None);
    EXPECT_EQ(id.dateTime, "03150945");
    EXPECT_EQ(id.number, "");
    EXPECT_EQ(id.numberAbsence, AbsenceReason::Private);
    EXPECT_EQ(id.dialedNumber, "999");
    EXPECT_EQ(id.nameAbsence, AbsenceReason::Unavailable);
    EXPECT_EQ(id.format, MessageFormat::Mdmf);
}

TEST(CallerIdMessage, EncodeThenParseGivesTheSameFields) {
    CallerId id;
    id.number = "1133334444";
    id.name = "Jose da Silva";
    id.dateTime = "07041230";
    // The parser fills in the format, so it has to be set here for the comparison of whole objects
    // below to hold.
    id.format = MessageFormat::Mdmf;
    std::uint8_t buf[kMaxMessageBytes];
    const std::size_t n = encodeCallerIdMessage(id, MessageFormat::Mdmf, buf);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(buf[0], 0x80);
    // The length byte leaves out the type, itself and the checksum: a message of 40 bytes would
    // hold 37 here.
    EXPECT_EQ(buf[1], n - 3);
    CallerId back;
    ASSERT_EQ(parseCallerIdMessage({buf, n}, back), MessageError::None);
    EXPECT_EQ(back, id);

    // SDMF has no parameter headers, so the reason stands where the number would be. After type
    // and length, the date takes bytes 2 to 9 and the single 'P' is byte 10; with the checksum
    // that makes 12 bytes.
    CallerId sdmf;
    sdmf.numberAbsence = AbsenceReason::Private;
    sdmf.dateTime = "01010000";
    const std::size_t m = encodeCallerIdMessage(sdmf, MessageFormat::Sdmf, buf);
    ASSERT_EQ(m, 2u + 9u + 1u);
    EXPECT_EQ(buf[10], 'P');
}

// A message and the three fields its number parameters end up in. An empty number with absence
// None is a valid outcome too: neither a number nor a reason was sent.
struct NumberCase {
    const char* what;
    std::vector<std::uint8_t> message;
    std::string number, dialled;
    AbsenceReason absence;
};

class NumberField : public testing::TestWithParam<NumberCase> {};

// Exchanges put letters and signs in the number ("VFAX" from a fax server); 'O' and 'P' alone
// still say why there is none.
TEST_P(NumberField, TakesAnyPrintableCharacter) {
    const NumberCase& c = GetParam();
    CallerId id;
    ASSERT_EQ(parseCallerIdMessage(c.message, id), MessageError::None) << c.what;
    EXPECT_EQ(id.number, c.number) << c.what;
    EXPECT_EQ(id.dialedNumber, c.dialled) << c.what;
    EXPECT_EQ(id.numberAbsence, c.absence) << c.what;
}

// What decides is whether the letter stands alone: "O" is a reason, "OP" is a number. The dialled
// number goes to a field of its own and leaves both the number and its absence reason unset. In
// the SDMF row the length 12 is 8 digits of date and 4 characters of number.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberField,
    testing::Values(
        NumberCase{"letters", mdmf({0x02, 4, 'V', 'F', 'A', 'X'}), "VFAX", "", AbsenceReason::None},
        NumberCase{"signs and blanks", mdmf({0x02, 6, '+', '5', '5', ' ', '1', '1'}), "+55 11", "",
                   AbsenceReason::None},
        NumberCase{"O alone", mdmf({0x02, 1, 'O'}), "", "", AbsenceReason::Unavailable},
        NumberCase{"P alone", mdmf({0x02, 1, 'P'}), "", "", AbsenceReason::Private},
        NumberCase{"O in a number", mdmf({0x02, 2, 'O', 'P'}), "OP", "", AbsenceReason::None},
        NumberCase{"dialled number with letters", mdmf({0x03, 3, 'O', 'F', 'F'}), "", "OFF",
                   AbsenceReason::None},
        NumberCase{"SDMF letters",
                   withSum({0x04, 12, '0', '1', '0', '1', '1', '2', '0', '0', 'V', 'F', 'A', 'X'}),
                   "VFAX", "", AbsenceReason::None}));

struct ContradictionCase {
    const char* what;
    std::vector<std::uint8_t> message;
};

class Contradiction : public testing::TestWithParam<ContradictionCase> {};

// A number (name) and the reason for its absence in one message: the value wins, and encoding a
// caller ID that has both writes the value alone, so what is parsed encodes back to itself.
TEST_P(Contradiction, TheValueWinsInParseAndEncodeAlike) {
    CallerId id;
    ASSERT_EQ(parseCallerIdMessage(GetParam().message, id), MessageError::None) << GetParam().what;
    EXPECT_EQ(id.number, "123");
    EXPECT_EQ(id.name, "AB");
    EXPECT_EQ(id.numberAbsence, AbsenceReason::None);
    EXPECT_EQ(id.nameAbsence, AbsenceReason::None);

    // Puts the object into the contradictory state that the parser itself does not produce, to
    // test the encoder's side of the rule separately.
    CallerId both = id;
    both.numberAbsence = AbsenceReason::Private;
    both.nameAbsence = AbsenceReason::Unavailable;
    std::uint8_t buf[kMaxMessageBytes];
    const std::size_t n = encodeCallerIdMessage(both, MessageFormat::Mdmf, buf);
    ASSERT_GT(n, 0u);
    const std::vector<std::uint8_t> sent(buf, buf + n);
    // Counting a byte value over the whole message works only because 0x04 and 0x08 occur nowhere
    // else in it. A date, for one, would bring in its own length byte of 8, so these messages
    // carry none.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x04), 0) << "a reason was written";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x08), 0) << "a reason was written";
    CallerId back;
    ASSERT_EQ(parseCallerIdMessage(sent, back), MessageError::None);
    EXPECT_EQ(back, id);
}

// The same parameters in both orders, so neither "last one wins" nor "first one wins" would pass
// both rows.
INSTANTIATE_TEST_SUITE_P(
    Table, Contradiction,
    testing::Values(
        ContradictionCase{"reasons after the values", mdmf({0x02, 3, '1', '2', '3', 0x07, 2, 'A',
                                                            'B', 0x04, 1, 'P', 0x08, 1, 'O'})},
        ContradictionCase{"reasons before the values", mdmf({0x04, 1, 'O', 0x08, 1, 'P', 0x02, 3,
                                                             '1', '2', '3', 0x07, 2, 'A', 'B'})}));

// Classifies by the type byte alone, before anything is parsed. 0x04 and 0x06 are the SDMF types,
// 0x80 and 0x82 the MDMF ones; the others listed must come out as NotClaimed and not as an error.
TEST(MessageType, TheFirstByteSaysWhatAMessageCarries) {
    struct Case {
        std::uint8_t type;
        MessageType is;
    };
    for (const Case c :
         {Case{0x04, MessageType::CallerId}, Case{0x80, MessageType::CallerId},
          Case{0x06, MessageType::MessageWaiting}, Case{0x82, MessageType::MessageWaiting},
          Case{0x81, MessageType::NotClaimed}, Case{0x86, MessageType::NotClaimed},
          Case{0x89, MessageType::NotClaimed}, Case{0x00, MessageType::NotClaimed}})
        EXPECT_EQ(messageType(c.type), c.is) << int{c.type};
}

// One message for the message waiting parser. The expected value is compared only when the error
// is None, so the rows that are refused leave it as {}.
struct WaitingCase {
    const char* what;
    std::vector<std::uint8_t> message;
    MessageError error;
    MessageWaiting expected; // when taken
};

class MessageWaitingMessage : public testing::TestWithParam<WaitingCase> {};

TEST_P(MessageWaitingMessage, IsReadAsAnIndicationNotACall) {
    const WaitingCase& c = GetParam();
    MessageWaiting mw;
    // Serves both outcomes. A refused message must leave this text in place, while an accepted one
    // must replace it even if it carries no number, because the expected object then has an empty
    // one.
    mw.number = "untouched";
    ASSERT_EQ(parseMessageWaiting(c.message, mw), c.error) << c.what;
    if (c.error != MessageError::None) {
        EXPECT_EQ(mw.number, "untouched") << c.what;
        return;
    }
    EXPECT_EQ(mw, c.expected) << c.what;
    // Never a caller ID.
    CallerId id;
    // Reached only for messages accepted above, so the refusal here is due to the type and not to
    // some damage in the message.
    EXPECT_EQ(parseCallerIdMessage(c.message, id), MessageError::UnknownType) << c.what;
}

// Builds the expected object. The defaults stand for parameters that were not sent; for the count
// that is -1, which keeps it apart from a count of zero.
MessageWaiting waiting(bool active, MessageFormat format, std::string number = "",
                       std::string dateTime = "", int messages = -1) {
    MessageWaiting mw;
    mw.active = active;
    mw.format = format;
    mw.number = std::move(number);
    mw.dateTime = std::move(dateTime);
    mw.messages = messages;
    return mw;
}

// The same layout as mdmf(), with the message waiting type 0x82 in front, and with the same limit
// of 255 bytes of parameters.
std::vector<std::uint8_t> mdmfWaiting(std::vector<std::uint8_t> params) {
    std::vector<std::uint8_t> m{0x82, static_cast<std::uint8_t>(params.size())};
    m.insert(m.end(), params.begin(), params.end());
    return withSum(m);
}

// In MDMF, parameter 0x0B carries the state: 0xFF is on, 0x00 is off, another value is refused,
// and so is a message without it. In SDMF three equal characters carry it, "BBB" for on and "ooo"
// for off; a mixture is BadValue and only two are BadLength. The 'O' of parameter 0x08 in the
// second row is accepted but has no field in the expected object.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageWaitingMessage,
    testing::Values(
        WaitingCase{"MDMF on", mdmfWaiting({0x0B, 1, 0xFF}), MessageError::None,
                    waiting(true, MessageFormat::Mdmf)},
        WaitingCase{"MDMF off, as a line sends it",
                    mdmfWaiting({0x01, 8,   '0', '4', '1', '6',  '1', '6', '0',  '7', 0x02, 5,
                                 '1',  '6', '7', '0', '6', 0x08, 1,   'O', 0x0B, 1,   0x00}),
                    MessageError::None, waiting(false, MessageFormat::Mdmf, "16706", "04161607")},
        WaitingCase{"MDMF with a count", mdmfWaiting({0x0B, 1, 0xFF, 0x13, 1, 3}),
                    MessageError::None, waiting(true, MessageFormat::Mdmf, "", "", 3)},
        WaitingCase{"SDMF on", withSum({0x06, 3, 'B', 'B', 'B'}), MessageError::None,
                    waiting(true, MessageFormat::Sdmf)},
        WaitingCase{"SDMF off", withSum({0x06, 3, 'o', 'o', 'o'}), MessageError::None,
                    waiting(false, MessageFormat::Sdmf)},
        WaitingCase{
            "MDMF without the indicator", mdmfWaiting({0x13, 1, 3}), MessageError::BadValue, {}},
        WaitingCase{
            "a reserved indicator", mdmfWaiting({0x0B, 1, 0x42}), MessageError::BadValue, {}},
        WaitingCase{"SDMF mixed", withSum({0x06, 3, 'B', 'o', 'B'}), MessageError::BadValue, {}},
        WaitingCase{"SDMF too short", withSum({0x06, 2, 'B', 'B'}), MessageError::BadLength, {}},
        WaitingCase{"bad checksum", {0x06, 3, 'B', 'B', 'B', 0x00}, MessageError::BadChecksum, {}},
        WaitingCase{"a caller ID", kGood, MessageError::UnknownType, {}}));

// Each object is encoded in its own format. The SDMF ones have no number, date or count, since
// that message holds just the three indicator characters and could not bring them back.
TEST(MessageWaitingMessage, EncodeThenParseGivesTheSameFields) {
    for (const MessageWaiting& mw :
         {waiting(true, MessageFormat::Mdmf, "5551234", "12251830", 2),
          waiting(false, MessageFormat::Mdmf), waiting(true, MessageFormat::Sdmf),
          waiting(false, MessageFormat::Sdmf)}) {
        std::uint8_t buf[kMaxMessageBytes];
        const std::size_t n = encodeMessageWaiting(mw, mw.format, buf);
        ASSERT_GT(n, 0u);
        MessageWaiting back;
        ASSERT_EQ(parseMessageWaiting({buf, n}, back), MessageError::None);
        EXPECT_EQ(back, mw);
    }
}

} // namespace
// Random messages, mostly well framed, each parsed from a copy of exactly its own size (so the
// sanitizer build catches any read past it): a refused one leaves the fields as they were, an
// accepted one encodes back to a message that parses to the same fields.
TEST(CallerIdMessage, RandomMessagesAreTakenWholeOrNotAtAll) {
    // The seed is fixed and the standard defines this generator's output, so iteration i, which
    // the failure messages print, is the same message on each run. Taking remainders directly
    // avoids the library distributions, whose results may differ between implementations.
    std::mt19937 random(2024);
    // Mixes codes and values the parser should take with some it should not: 0x42 is an unknown
    // parameter, while 0x00 and 0xE9 are not printable ASCII. 'O' and 'P' allow absence reasons to
    // come up as well.
    const std::uint8_t codes[] = {0x01, 0x02, 0x03, 0x04, 0x07, 0x08, 0x11, 0x42};
    const std::uint8_t values[] = {'0', '5', '9', '*', '#', '-', 'O', 'P', 'A', ' ', 0x00, 0xE9};
    CallerId untouched;
    untouched.number = "untouched";
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::uint8_t> params;
        const int count = static_cast<int>(random() % 5);
        for (int k = 0; k < count; ++k) {
            // At most four parameters of 2 + 11 bytes each make 52 bytes, so the true size always
            // fits the single length byte further down.
            const std::size_t length = random() % 12;
            params.push_back(codes[random() % std::size(codes)]);
            // Now and then a length that does not match what follows.
            params.push_back(static_cast<std::uint8_t>(random() % 8 ? length : random() % 256));
            for (std::size_t b = 0; b < length; ++b)
                params.push_back(values[random() % std::size(values)]);
        }
        // About one message in four gets the SDMF type in front of the same MDMF-style parameters,
        // which tests that parser on contents it was not meant for.
        std::vector<std::uint8_t> m{random() % 4 ? kMdmfCallerId : kSdmfCallerId,
                                    static_cast<std::uint8_t>(params.size())};
        m.insert(m.end(), params.begin(), params.end());
        m = withSum(m);
        // Damage comes after the checksum is added, so it is not covered up by a matching sum. The
        // new size is below the old one, so at least one byte goes, and it may be zero. The
        // message has at least three bytes before this, so the remainder is never taken by zero.
        if (random() % 10 == 0)
            m.resize(random() % m.size());
        // The emptiness check is needed because the cut above can leave no bytes. The XOR value
        // lies between 1 and 255, never 0, so the chosen byte really changes.
        if (random() % 10 == 0 && !m.empty())
            m[random() % m.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);

        // After a cut the vector still owns its old, larger storage, where a read past the end
        // could go unnoticed. An allocation of exactly this size has no such slack, and a size of
        // zero is allowed too.
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[m.size()]);
        std::copy(m.begin(), m.end(), exact.get());
        CallerId id = untouched;
        const MessageError error = parseCallerIdMessage({exact.get(), m.size()}, id);
        if (error != MessageError::None) {
            // Compares the whole object and not just the number, so a field written before the
            // fault was found shows up whichever it is.
            ASSERT_EQ(id, untouched) << i;
            continue;
        }
        ++accepted;
        std::uint8_t again[kMaxMessageBytes];
        // Encoded in the format the parser reported, so SDMF messages go back through the SDMF
        // encoder. A result of 0 would mean that the encoder refuses fields the parser had
        // accepted.
        const std::size_t n = encodeCallerIdMessage(id, id.format, again);
        ASSERT_GT(n, 0u) << i;
        CallerId back;
        ASSERT_EQ(parseCallerIdMessage({again, n}, back), MessageError::None) << i;
        EXPECT_EQ(back.number, id.number) << i;
        EXPECT_EQ(back.name, id.name) << i;
        EXPECT_EQ(back.numberAbsence, id.numberAbsence) << i;
        EXPECT_EQ(back.nameAbsence, id.nameAbsence) << i;
        EXPECT_EQ(back.dateTime, id.dateTime) << i;
    }
    // The generator must reach the accepting paths too, or the test proves little.
    EXPECT_GT(accepted, 200) << accepted;
}

} // namespace quirofone::dsp
