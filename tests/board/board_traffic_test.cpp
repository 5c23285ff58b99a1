// An hour of simulated exchange traffic per signalling, decoded by the ports' receivers.

#include "board_fixture.h"

#include <QStringList>

namespace quirofone::board::testing {
namespace {

using dsp::MessageFormat;
using dsp::Signalling;

struct Identification {
    QString number;
    QString name;
    friend bool operator==(const Identification&, const Identification&) = default;
    friend void PrintTo(const Identification& i, std::ostream* os) {
        *os << i.number.toStdString() << " / '" << i.name.toStdString() << "'";
    }
};

class BoardTraffic : public BoardFixture {
protected:
    // What the port should have identified: every call whose caller ID was sent in full and
    // whose signalling the port listens to.
    std::vector<Identification> expected(int port, Signalling tone, bool fsk) {
        std::vector<Identification> out;
        for (const auto& call : exchange(port).placedCalls()) {
            if (!call.callerIdComplete)
                continue;
            const Signalling s = call.kind.signalling;
            const bool heard =
                dsp::isFsk(s) ? fsk : (s == Signalling::Mf) == (tone == Signalling::Mf);
            if (!heard)
                continue;
            const bool named = dsp::carriesName(call.kind);
            const QString name = named && !call.caller.name.isEmpty() ? lineName(call.caller.name)
                                                                      : QStringLiteral(" ");
            out.push_back({call.caller.number, name});
        }
        return out;
    }

    std::vector<Identification> identified(int port) {
        std::vector<Identification> out;
        for (const auto& e : eventsOf(BoardEvent::Kind::CallerId, port))
            out.push_back({e.text, e.name});
        return out;
    }
};

struct SignallingCase {
    const char* name; // as the configuration names it
    Signalling tone;
    bool fsk;
};

class HourOfTraffic : public BoardTraffic, public ::testing::WithParamInterface<SignallingCase> {};

TEST_P(HourOfTraffic, EveryCallIsIdentifiedWithItsNumberAndName) {
    const auto c = GetParam();
    writeConfig(QStringLiteral("[board]\nports=1\n[port1]\nsignalling=%1\n").arg(c.name).toUtf8());
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1, c.tone, c.fsk);
    runSeconds(3600);

    const auto calls = exchange(1).placedCalls();
    // Calls start 20..40 s apart, none before the last one's 25 s of rings are over and two
    // seconds have passed: about two a minute.
    EXPECT_GE(calls.size(), 90u);
    EXPECT_LE(calls.size(), 150u);
    const auto want = expected(1, c.tone, c.fsk);
    EXPECT_GE(want.size() + 1, calls.size()); // only the last may still be on its way
    // Every one, in order, and nothing invented.
    EXPECT_EQ(identified(1), want);
    // Each call rings five times.
    const auto rings = eventsOf(BoardEvent::Kind::Ring, 1).size();
    EXPECT_GE(rings, 5 * (calls.size() - 1));
    EXPECT_LE(rings, 5 * calls.size());
}

INSTANTIATE_TEST_SUITE_P(Signallings, HourOfTraffic,
                         ::testing::Values(SignallingCase{"dtmf", Signalling::Dtmf, false},
                                           SignallingCase{"mf", Signalling::Mf, false},
                                           SignallingCase{"bell202", Signalling::Dtmf, true},
                                           SignallingCase{"bell202_sdmf", Signalling::Dtmf, true},
                                           SignallingCase{"v23", Signalling::Dtmf, true},
                                           SignallingCase{"ntt", Signalling::Dtmf, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ToneChoiceCase {
    Signalling tone;
    bool fsk;
};

class BoardToneChoice : public BoardTraffic,
                        public ::testing::WithParamInterface<ToneChoiceCase> {};

// The default rotation (DTMF, MF, Bell 202, V.23, NTT): the tone type chosen decides which of the
// tone calls are heard, FSK decides the rest.
TEST_P(BoardToneChoice, OnlyTheChosenSignallingIsIdentified) {
    const auto c = GetParam();
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1, c.tone, c.fsk);
    runSeconds(1200);

    const auto want = expected(1, c.tone, c.fsk);
    ASSERT_GE(want.size(), 4u);
    EXPECT_EQ(identified(1), want);
    std::size_t dtmf = 0, mf = 0, fsk = 0;
    for (const auto& call : exchange(1).placedCalls())
        (call.kind.signalling == Signalling::Dtmf ? dtmf
         : call.kind.signalling == Signalling::Mf ? mf
                                                  : fsk)++;
    EXPECT_GT(dtmf, 0u);
    EXPECT_GT(mf, 0u);
    EXPECT_GT(fsk, 0u);
}

INSTANTIATE_TEST_SUITE_P(Choices, BoardToneChoice,
                         ::testing::Values(ToneChoiceCase{Signalling::Dtmf, false},
                                           ToneChoiceCase{Signalling::Mf, false},
                                           ToneChoiceCase{Signalling::Dtmf, true},
                                           ToneChoiceCase{Signalling::Mf, true}));

} // namespace
} // namespace quirofone::board::testing
