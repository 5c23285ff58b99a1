// Japanese caller ID (NTT): its framing, its CRC, and the V.23 receiver on what spandsp's
// transmitter sends and ours, and spandsp's receiver on ours.

#include "test_signals.h"

#include "quirofone/dsp/caller_id_receiver.h"
#include "quirofone/dsp/ntt_message.h"

#include <spandsp.h>

#include <gtest/gtest.h>

#include <memory>

namespace quirofone::dsp {
namespace {

using test::Samples;
using Bytes = std::vector<std::uint8_t>;

// Checks NTT caller ID at two levels. The message tests work on bytes: encode() and frame() build
// messages, which are parsed back into a CallerId or must be refused with a given error. The
// receiver tests work on audio, in both directions between this library and spandsp, so that a
// mistake shared by our own encoder and parser would still show.
inline constexpr SignalKind kNtt{Signalling::Ntt, MessageFormat::Mdmf};

// One value pins the polynomial, the bit order, the zero start and the lack of a final inversion
// together.
TEST(NttMessage, TheCrcIsItuCrc16ReflectedFromZero) {
    // The standard check value of this CRC over "123456789".
    const std::string check = "123456789";
    EXPECT_EQ(nttCrc({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0x2189);
}

// The top bit is set when the low seven hold an odd number of ones: '1' is 0x31 with three, so it
// becomes 0xB1, while ETX, 0x03 with two, stays as it is.
TEST(NttMessage, CharactersCarryEvenParity) {
    EXPECT_EQ(withEvenParity(kNttDle), 0x90);
    EXPECT_EQ(withEvenParity(kNttSoh), 0x81);
    EXPECT_EQ(withEvenParity(kNttStx), 0x82);
    EXPECT_EQ(withEvenParity(kNttEtx), 0x03);
    EXPECT_EQ(withEvenParity('0'), 0x30);
    EXPECT_EQ(withEvenParity('1'), 0xB1);
}

// Signalling and format are filled in as well, because the round trip compares the parsed CallerId
// with this one as a whole.
CallerId nttId(std::string number, AbsenceReason absence = AbsenceReason::None,
               std::string dialled = "") {
    CallerId id;
    id.signalling = Signalling::Ntt;
    id.format = MessageFormat::Mdmf;
    id.number = std::move(number);
    id.numberAbsence = absence;
    id.dialedNumber = std::move(dialled);
    return id;
}

// The encoder returns the number of bytes it wrote; a return of zero makes the result empty.
Bytes encode(const CallerId& id) {
    std::uint8_t buf[kMaxNttMessageBytes];
    return Bytes(buf, buf + encodeNttMessage(id, buf));
}

TEST(NttMessage, EncodeThenParseGivesTheSameFields) {
    // A 16-character number has the length DLE: sent twice.
    for (const CallerId& id :
         {nttId("08070232646"), nttId("", AbsenceReason::Private),
          nttId("", AbsenceReason::Unavailable),
          nttId("0312345678", AbsenceReason::None, "0398765432"), nttId("0123456789012345")}) {
        const Bytes m = encode(id);
        // The framing alone takes 11 bytes: DLE SOH, header, DLE STX, type, length, DLE ETX and
        // two of CRC. More than that means parameters were written.
        ASSERT_GT(m.size(), 11u) << id.number;
        EXPECT_EQ(nttMessageSize(m), m.size()) << id.number;
        CallerId back;
        ASSERT_EQ(parseNttMessage(m, back), MessageError::None) << id.number;
        EXPECT_EQ(back, id);
    }
    // The count runs over the CRC bytes too, so another number could add to it if its CRC happened
    // to contain 0x90.
    const Bytes stuffed = encode(nttId("0123456789012345"));
    EXPECT_EQ(std::count(stuffed.begin(), stuffed.end(), withEvenParity(kNttDle)), 5)
        << "DLE SOH, DLE STX, the length twice, DLE ETX";
}

// The text between DLE STX and DLE ETX, made into a whole message with its parity and CRC.
Bytes frame(Bytes text) {
    Bytes m;
    for (const std::uint8_t b : {kNttDle, kNttSoh, kNttHeader, kNttDle, kNttStx})
        m.push_back(b);
    // The text goes in as given, without stuffing: a caller whose text contains a DLE value must
    // double it first.
    for (const std::uint8_t b : text)
        m.push_back(b);
    m.push_back(kNttDle);
    m.push_back(kNttEtx);
    for (auto& b : m)
        b = withEvenParity(b);
    // The CRC starts after DLE SOH, runs through ETX and covers the bytes with their parity bits,
    // so parity has to be applied first. Its own two bytes follow low byte first and carry no
    // parity.
    const std::uint16_t crc = nttCrc({m.data() + 2, m.size() - 2});
    m.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    m.push_back(static_cast<std::uint8_t>(crc >> 8));
    return m;
}

struct NttCase {
    const char* what;
    Bytes message;
    MessageError error;
};

class NttMalformed : public testing::TestWithParam<NttCase> {};

// The number set beforehand must survive, which shows that a refused message writes nothing into
// it.
TEST_P(NttMalformed, IsRejectedWithItsReasonAndNothingReported) {
    CallerId id;
    id.number = "untouched";
    EXPECT_EQ(parseNttMessage(GetParam().message, id), GetParam().error) << GetParam().what;
    EXPECT_EQ(id.number, "untouched");
}

Bytes flipped(Bytes m, std::size_t at) {
    m[at] ^= 0x04;
    return m;
}

// The message length 5 is the parameter's code and length bytes plus its three digits.
const Bytes kCaller = frame({kNttCallerId, 5, 0x02, 3, '0', '3', '1'});

// Byte 8 of kCaller is the parameter's length, and flipping it turns 3 into 7; the expected error
// is still the checksum, so that check comes before the lengths are judged. The cases built
// directly by frame() have a correct CRC, so they are refused for their content: a length of 6
// over 5 bytes, or a parameter claiming 3 bytes where 1 is left.
INSTANTIATE_TEST_SUITE_P(
    Table, NttMalformed,
    testing::Values(NttCase{"a bit flipped", flipped(kCaller, 8), MessageError::BadChecksum},
                    NttCase{"a CRC byte flipped", flipped(kCaller, kCaller.size() - 1),
                            MessageError::BadChecksum},
                    NttCase{"cut before the CRC",
                            {kCaller.begin(), kCaller.end() - 1},
                            MessageError::Truncated},
                    NttCase{"no DLE SOH", {0x81, 0x81, 0x87}, MessageError::Truncated},
                    NttCase{"length too long", frame({kNttCallerId, 6, 0x02, 3, '0', '3', '1'}),
                            MessageError::BadLength},
                    NttCase{"parameter runs past the data", frame({kNttCallerId, 3, 0x02, 3, '0'}),
                            MessageError::BadLength},
                    NttCase{"unknown parameter", frame({kNttCallerId, 3, 0x30, 1, '0'}),
                            MessageError::UnknownParameter},
                    NttCase{"unknown absence reason", frame({kNttCallerId, 3, 0x04, 1, 'X'}),
                            MessageError::BadValue},
                    NttCase{"another type", frame({0x41, 3, 0x02, 1, '0'}),
                            MessageError::UnknownType}));

TEST(NttMessage, ReasonsForAnAbsentNumber) {
    struct Case {
        char code;
        AbsenceReason reason;
    };
    // Three codes share one reason, so the original code can't be recovered from the parsed
    // fields.
    for (const Case c :
         {Case{'P', AbsenceReason::Private}, Case{'O', AbsenceReason::Unavailable},
          Case{'C', AbsenceReason::Unavailable}, Case{'S', AbsenceReason::Unavailable}}) {
        CallerId id;
        ASSERT_EQ(parseNttMessage(
                      frame({kNttCallerId, 3, 0x04, 1, static_cast<std::uint8_t>(c.code)}), id),
                  MessageError::None)
            << c.code;
        EXPECT_EQ(id.numberAbsence, c.reason) << c.code;
        EXPECT_EQ(id.number, "");
    }
}

// Random frames, mostly well formed, each parsed from a copy of exactly its own size: a refused
// one leaves the fields as they were, a taken one encodes back to a frame that parses the same.
TEST(NttMessage, RandomFramesAreTakenWholeOrNotAtAll) {
    std::uint64_t r = 77;
    // Gives 0 to n - 1 from the upper bits, since the low bits of such a generator repeat after
    // short periods. The fixed seed makes each run see the same frames.
    auto next = [&r](std::uint64_t n) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>((r >> 33) % n);
    };
    const std::uint8_t codes[] = {0x02, 0x04, 0x09, 0x21, 0x22, 0x30};
    const std::uint8_t values[] = {'0', '5', '9', 'P', 'O', 'C', 'S', 'X', kNttDle, 0x00};
    CallerId untouched;
    untouched.number = "untouched";
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        // Seven in eight have the caller ID type. The zero holds the place of the length, filled
        // in once the parameters are known.
        Bytes text{next(8) ? kNttCallerId : std::uint8_t{0x41}, 0};
        const std::size_t count = next(4);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t length = next(6);
            text.push_back(codes[next(std::size(codes))]);
            // One length in eight is drawn at random and may disagree with the bytes that follow.
            text.push_back(static_cast<std::uint8_t>(next(8) ? length : next(20)));
            for (std::size_t b = 0; b < length; ++b)
                text.push_back(values[next(std::size(values))]);
        }
        // The type and length bytes themselves are not counted, hence the 2.
        text[1] = static_cast<std::uint8_t>(next(10) ? text.size() - 2 : next(40));
        // Stuffed as the framing sends it.
        Bytes stuffed;
        for (const std::uint8_t b : text) {
            if (b == kNttDle)
                stuffed.push_back(kNttDle);
            stuffed.push_back(b);
        }
        Bytes m = frame(stuffed);
        // Damage is done after framing, so the CRC no longer matches by design. The cut can leave
        // nothing, which the next step must check for; the XOR value is 1 to 255, so it always
        // changes the byte.
        if (next(10) == 0)
            m.resize(next(m.size()));
        if (next(10) == 0 && !m.empty())
            m[next(m.size())] ^= static_cast<std::uint8_t>(1 + next(255));

        // A block of exactly this size lets a memory checker notice a read past the end, which a
        // vector's spare capacity could hide.
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[m.size()]);
        std::copy(m.begin(), m.end(), exact.get());
        CallerId id = untouched;
        if (parseNttMessage({exact.get(), m.size()}, id) != MessageError::None) {
            ASSERT_EQ(id, untouched) << i;
            continue;
        }
        ++accepted;
        // Fields are compared after the second parse, not bytes, because different frames can
        // carry the same fields.
        const Bytes again = encode(id);
        ASSERT_FALSE(again.empty()) << i;
        CallerId back;
        ASSERT_EQ(parseNttMessage(again, back), MessageError::None) << i;
        EXPECT_EQ(back, id) << i;
    }
    // Guards against a parser that refuses nearly everything, with which the round trip would
    // hardly be tested.
    EXPECT_GT(accepted, 500) << accepted;
}

// Feeds a second of silence after the signal so that the receiver can finish, then keeps only
// decoded and malformed messages; other events are dropped.
std::vector<CallerIdEvent> fskEvents(const Samples& x) {
    CallerIdReceiver rx;
    rx.feed(x);
    rx.feed(test::silence(samplesFromMs(1000)));
    std::vector<CallerIdEvent> out;
    CallerIdEvent e;
    while (rx.poll(e))
        if (e.kind == CallerIdEventKind::CallerId || e.kind == CallerIdEventKind::MalformedMessage)
            out.push_back(e);
    return out;
}

// spandsp's JCLIP transmitter: no seizure, 75 mark bits, four stop bits a character.
Samples spandspJclip(const std::string& number) {
    adsi_tx_state_t* tx = adsi_tx_init(nullptr, ADSI_STANDARD_JCLIP);
    std::uint8_t msg[256];
    // A length of -1 starts a new message with its type; the next call appends the number to it
    // and returns the new length.
    int len = adsi_add_field(tx, msg, -1, JCLIP_MDMF_CALLERID, nullptr, 0);
    len = adsi_add_field(tx, msg, len, JCLIP_CALLER_NUMBER,
                         reinterpret_cast<const std::uint8_t*>(number.data()),
                         static_cast<int>(number.size()));
    adsi_tx_put_message(tx, msg, len);
    Samples x = test::silence(samplesFromMs(100));
    std::int16_t buf[160];
    // adsi_tx returns the samples it produced, and zero once the message has been sent.
    while (const int n = adsi_tx(tx, buf, 160))
        x.insert(x.end(), buf, buf + n);
    adsi_tx_free(tx);
    test::append(x, test::silence(samplesFromMs(100)));
    return x;
}

TEST(NttReceiver, SpandspsJapaneseCallerIdDecodesAsNtt) {
    for (const std::string number : {"08070232646", "0312345678", "0120444444"}) {
        const auto ev = fskEvents(spandspJclip(number));
        ASSERT_EQ(ev.size(), 1u) << number;
        EXPECT_EQ(ev[0].kind, CallerIdEventKind::CallerId) << toString(ev[0].error);
        EXPECT_EQ(ev[0].callerId.number, number);
        EXPECT_EQ(ev[0].callerId.signalling, Signalling::Ntt);
    }
}

// Ten levels from -50 to -5 dBm0, with the same 75 mark bits as spandsp's transmitter. Exactly one
// event is required, so a spurious malformed message fails the test too.
TEST(NttReceiver, OursDecodesAtEveryLevelWithoutASeizureAndNothingElse) {
    for (double level = -50; level <= -5; level += 5) {
        CallerIdSignalOptions o;
        o.levelDbm0 = level;
        o.markBits = 75;
        o.leadMs = 100;
        const auto ev = fskEvents(CallerIdSignal::render("08070232646", "", kNtt, o));
        ASSERT_EQ(ev.size(), 1u) << level;
        EXPECT_EQ(ev[0].kind, CallerIdEventKind::CallerId) << level;
        EXPECT_EQ(ev[0].callerId.number, "08070232646") << level;
        EXPECT_EQ(ev[0].signalling, Signalling::Ntt) << level;
    }
}

struct JclipMessage {
    int count = 0;
    std::string number;
};

void jclipMessage(void* user, const std::uint8_t* msg, int len) {
    auto& m = *static_cast<JclipMessage*>(user);
    ++m.count;
    // DLE SOH header DLE STX type length, then the parameters (parity already stripped).
    for (int pos = 7; pos + 1 < len; pos += 2 + msg[pos + 1])
        if (msg[pos] == JCLIP_CALLER_NUMBER)
            m.number.assign(reinterpret_cast<const char*>(msg + pos + 2), msg[pos + 1]);
}

TEST(NttReceiver, SpandspDecodesOurs) {
    CallerIdSignalOptions o;
    o.leadMs = 100;
    o.tailMs = 100;
    const Samples x = CallerIdSignal::render("0312345678", "", kNtt, o);
    JclipMessage m;
    // The callback writes through the pointer to m, so m has to outlive the receiver.
    adsi_rx_state_t* rx = adsi_rx_init(nullptr, ADSI_STANDARD_JCLIP, jclipMessage, &m);
    adsi_rx(rx, x.data(), static_cast<int>(x.size()));
    adsi_rx_free(rx);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(m.number, "0312345678");
}

} // namespace
} // namespace quirofone::dsp
