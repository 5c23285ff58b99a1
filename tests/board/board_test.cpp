/*
 * Runs a board against simulated telephone lines and checks its result codes, the events it raises
 * and the state of its ports. Most tests write a configuration, start the board, set a port to
 * monitoring, advance the clock and then compare the recorded events with the calls the exchange
 * placed. The configuration has to be written before the start that is to read it, and ports exist
 * only while the board runs. Two parameterised suites put every port operation through the same
 * port and argument checks. The last tests call back into the board from inside its own events, up
 * to destroying it.
 */
#include "board_fixture.h"

#include "quirofone/dsp/sample_rate.h"

#include <functional>
#include <set>

namespace quirofone::board::testing {
namespace {

using Kind = BoardEvent::Kind;

// Calls come quickly and carry known callers.
constexpr const char* kQuickLines = "[callers]\n1=4133334444 Ana\n"
                                    "[port1]\nfirst_call=1\ninterval_min=45\ninterval_max=45\n"
                                    "signalling=%1\n"
                                    "[port2]\nfirst_call=1\nsignalling=%1\n";

// The signalling marker stands twice in the text, and a single arg() call fills both places, so
// both ports get the same signalling.
QByteArray quickLines(const char* signalling) {
    return QString::fromLatin1(kQuickLines).arg(signalling).toUtf8();
}

// No configuration is written here, so the folder is empty and the four simulated ports come from
// the built-in default.
TEST_F(BoardFixture, StartsWithTheEmbeddedDefaultAndStops) {
    EXPECT_FALSE(board->running());
    EXPECT_EQ(board->portsCount(), 0);
    ASSERT_EQ(board->start(), ResultCode::Ok);
    EXPECT_TRUE(board->running());
    EXPECT_EQ(board->portsCount(), 4);
    for (int p = 1; p <= 4; ++p)
        EXPECT_NE(dynamic_cast<SimulatedExchange*>(&board->port(p)->source()), nullptr);
    // One ticker drives all four ports; there is not one for each port.
    EXPECT_EQ(clock->activeTickers(), 1u);
    EXPECT_EQ(board->shutdown(), ResultCode::Ok);
    EXPECT_FALSE(board->running());
    EXPECT_EQ(board->portsCount(), 0);
    EXPECT_EQ(clock->activeTickers(), 0u);
    // A second shutdown does no harm but says through its code that there was nothing to stop.
    EXPECT_EQ(board->shutdown(), ResultCode::NotStarted);
}

// A second start, as an operator's second click after a handler broke off, keeps the board as
// it runs: the same ports, still monitoring, one ticker.
TEST_F(BoardFixture, AStartOnARunningBoardSucceedsAndChangesNothing) {
    writeConfig(quickLines("dtmf"));
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1);
    // Kept only to compare addresses: a start that rebuilt the ports would show up as another
    // pointer, and the sample time below would begin again.
    const Port* first = board->port(1);
    const int ports = board->portsCount();
    runSeconds(2);
    const auto heard = exchange(1).sampleTime();

    // Even with a configuration that would now fail.
    writeConfig("[board]\nports=99\n");
    // Ok here means that a start on a running board returns before it reads the configuration,
    // since this one would be refused.
    EXPECT_EQ(board->start(), ResultCode::Ok);
    EXPECT_TRUE(board->running());
    EXPECT_EQ(board->portsCount(), ports);
    EXPECT_EQ(board->port(1), first);
    EXPECT_TRUE(board->port(1)->monitoring());
    EXPECT_EQ(clock->activeTickers(), 1u);
    EXPECT_EQ(exchange(1).sampleTime(), heard);
    // By now 32 seconds have passed. The first call came after one second and the next is due 45
    // seconds later, so exactly one caller ID shows that monitoring went on and that nothing was
    // reported twice.
    runSeconds(30);
    EXPECT_EQ(eventsOf(Kind::CallerId, 1).size(), 1u);
}

// What the window set on a port outlives a stop and a start, as a control keeps what it was
// given; a port it never set starts as a new one does, FSK off.
TEST_F(BoardFixture, PortSettingsAreKeptAcrossShutdownAndStart) {
    writeConfig("[board]\nports=3\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    // A copy, not a reference, because the port it comes from goes away at the shutdown below
    // while the values are compared at the end of the test.
    const dsp::CallerIdReceiverSettings fresh = board->port(3)->receiverSettings();
    ASSERT_FALSE(fresh.fskEnabled);
    IdleSettings idle;
    idle.toneType = dsp::Signalling::Mf;
    idle.interDigitTimeoutMs = 700;
    idle.withheldNumber = QStringLiteral("?");
    ASSERT_EQ(board->setIdleSettings(2, idle), ResultCode::Ok);
    ASSERT_EQ(board->setTwist(2, 6, 3), ResultCode::Ok);
    ASSERT_EQ(board->setSilenceThreshold(2, -40), ResultCode::Ok);
    ASSERT_EQ(board->setFskDetection(2, 1, 2), ResultCode::Ok);
    // Port 1 gets FSK on in this run and off in the next one, so the last start can show which of
    // the two settings wins.
    ASSERT_EQ(board->setFskDetection(1, 1, 0), ResultCode::Ok);
    ASSERT_EQ(board->idleStart(2), ResultCode::Ok);

    // Through a start with fewer ports and back: port 3 was never set, port 2 is kept although
    // the board had no port 2 in between.
    ASSERT_EQ(board->shutdown(), ResultCode::Ok);
    writeConfig("[board]\nports=1\n");
    // With a single port the settings of port 2 have nowhere to be applied. The board has to hold
    // them itself rather than read them back from the ports at shutdown.
    ASSERT_EQ(board->start(), ResultCode::Ok);
    EXPECT_TRUE(board->port(1)->receiverSettings().fskEnabled);
    ASSERT_EQ(board->setFskDetection(1, 0, 0), ResultCode::Ok);
    ASSERT_EQ(board->shutdown(), ResultCode::Ok);
    writeConfig("[board]\nports=3\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);

    // Taken from the port of the third start, so each value below has passed through two
    // shutdowns.
    const auto& s = board->port(2)->receiverSettings();
    EXPECT_EQ(s.toneSignalling, dsp::Signalling::Mf);
    EXPECT_EQ(s.interDigitTimeoutMs, 700);
    EXPECT_EQ(s.twist1Db, 6.0);
    EXPECT_EQ(s.marginDb, 3.0);
    EXPECT_EQ(s.silenceThresholdDbm0, -40.0);
    EXPECT_TRUE(s.fskEnabled);
    // The second argument of setFskDetection picks the filter, and 2 stands for V.23 only.
    EXPECT_EQ(board->port(2)->fskFilter(), FskFilter::V23Only);
    EXPECT_EQ(board->port(2)->idleSettings().withheldNumber, "?");
    // Settings are restored but monitoring is not: the caller must use idleStart again after every
    // start, or the port stays quiet.
    EXPECT_FALSE(board->port(2)->monitoring()) << "monitoring is started afresh";
    EXPECT_FALSE(board->port(1)->receiverSettings().fskEnabled) << "the latest setting is kept";
    // Port 3 was never set, so it must match the copy taken in the first run and not pick up
    // anything from ports 1 and 2.
    const auto& untouched = board->port(3)->receiverSettings();
    EXPECT_FALSE(untouched.fskEnabled);
    EXPECT_EQ(untouched.toneSignalling, fresh.toneSignalling);
    EXPECT_EQ(untouched.twist1Db, fresh.twist1Db);
    EXPECT_EQ(untouched.silenceThresholdDbm0, fresh.silenceThresholdDbm0);

    // A board made anew (a new control) starts with nothing kept.
    const auto other = Board::create(clock);
    // This board shares the clock and the folder with the first one. That its port 2 comes up
    // plain shows that the kept settings belong to the Board object and are neither written to the
    // folder nor shared between boards.
    other->setConfigPath(folder.path());
    ASSERT_EQ(other->start(), ResultCode::Ok);
    EXPECT_FALSE(other->port(2)->receiverSettings().fskEnabled);
    EXPECT_EQ(other->port(2)->receiverSettings().toneSignalling, dsp::Signalling::Dtmf);
}

using PortOperation = std::function<ResultCode(Board&, int port)>;

// The operation is wrapped to take only a board and a port, so one test body can run calls with
// different signatures.
struct PortOperationCase {
    const char* name;
    PortOperation call;
};

// Each operation gets a fixture of its own, so no case sees what an earlier one did to a port.
class PortRange : public BoardFixture, public ::testing::WithParamInterface<PortOperationCase> {};

TEST_P(PortRange, PortsOutsideTheBoardAreRefused) {
    const auto& op = GetParam().call;
    // Port 1 would be valid on a running board. The stopped state is therefore checked first and
    // has its own code.
    EXPECT_EQ(op(*board, 1), ResultCode::NotStarted);
    ASSERT_EQ(board->start(), ResultCode::Ok);
    // With four ports, 0 and 5 are the nearest numbers outside the range; the last two are the
    // ends of a signed 16-bit integer.
    for (int port : {0, -1, 5, 32767, -32768})
        EXPECT_EQ(op(*board, port), ResultCode::InvalidPort) << port;
    // The highest port is accepted. For hangUp and idleAbort this also shows that they succeed on
    // a port that is neither off hook nor monitoring.
    EXPECT_EQ(op(*board, 4), ResultCode::Ok);
}

// Every case passes arguments the board accepts, so a refusal can only be due to the port. The
// last lambda turns the case name into part of the test name, which GoogleTest requires to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Operations, PortRange,
                         ::testing::Values(PortOperationCase{"pickup",
                                                             [](Board& b, int p) {
                                                                 return b.pickup(p, 100);
                                                             }},
                                           PortOperationCase{"hangUp",
                                                             [](Board& b, int p) {
                                                                 return b.hangUp(p);
                                                             }},
                                           PortOperationCase{"threshold",
                                                             [](Board& b, int p) {
                                                                 return b.setSilenceThreshold(p,
                                                                                              -30);
                                                             }},
                                           PortOperationCase{"twist",
                                                             [](Board& b, int p) {
                                                                 return b.setTwist(p, 10, 0);
                                                             }},
                                           PortOperationCase{"fsk",
                                                             [](Board& b, int p) {
                                                                 return b.setFskDetection(p, 1, 0);
                                                             }},
                                           PortOperationCase{"idleSettings",
                                                             [](Board& b, int p) {
                                                                 return b.setIdleSettings(p, {});
                                                             }},
                                           PortOperationCase{"idleStart",
                                                             [](Board& b, int p) {
                                                                 return b.idleStart(p);
                                                             }},
                                           PortOperationCase{"idleAbort",
                                                             [](Board& b, int p) {
                                                                 return b.idleAbort(p);
                                                             }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ArgumentCase {
    const char* name;
    PortOperation call;
};

class ArgumentRange : public BoardFixture, public ::testing::WithParamInterface<ArgumentCase> {};

// Checks the code and the absence of side effects together: an operation must examine all its
// arguments before it stores the first one. For a twist of 10 and -1, the valid 10 must not be
// left behind when the -1 is refused.
TEST_P(ArgumentRange, ValuesOutOfRangeAreRefusedAndChangeNothing) {
    ASSERT_EQ(board->start(), ResultCode::Ok);
    // Copied by value, so that the comparison is with the old settings and not with the same
    // object seen twice.
    const auto before = board->port(1)->receiverSettings();
    EXPECT_EQ(GetParam().call(*board, 1), ResultCode::InvalidArgument);
    const auto after = board->port(1)->receiverSettings();
    EXPECT_EQ(after.twist1Db, before.twist1Db);
    EXPECT_EQ(after.marginDb, before.marginDb);
    EXPECT_EQ(after.silenceThresholdDbm0, before.silenceThresholdDbm0);
    EXPECT_EQ(after.toneSignalling, before.toneSignalling);
    EXPECT_EQ(after.fskEnabled, before.fskEnabled);
    // Matters for the two pickup cases, where a refused delay must not leave the line answered.
    EXPECT_FALSE(board->port(1)->offHook());
}

// The cast lets a case hand over a bare number where the interface takes an enumeration. The other
// fields keep their defaults, so only the tone type can cause the refusal.
IdleSettings withTone(int tone) {
    IdleSettings s;
    s.toneType = static_cast<dsp::Signalling>(tone);
    return s;
}

// Each case spoils one argument and leaves the others at values accepted elsewhere in these tests.
// The numbers lie just outside a limit: 4 and -91 for a threshold from -90 to 3, or 60001 ms for a
// delay of at most a minute.
INSTANTIATE_TEST_SUITE_P(Operations, ArgumentRange,
                         ::testing::Values(ArgumentCase{"thresholdAbove3",
                                                        [](Board& b, int p) {
                                                            return b.setSilenceThreshold(p, 4);
                                                        }},
                                           ArgumentCase{"thresholdBelow90",
                                                        [](Board& b, int p) {
                                                            return b.setSilenceThreshold(p, -91);
                                                        }},
                                           ArgumentCase{"negativeTwist1",
                                                        [](Board& b, int p) {
                                                            return b.setTwist(p, -1, 0);
                                                        }},
                                           ArgumentCase{"negativeTwist2",
                                                        [](Board& b, int p) {
                                                            return b.setTwist(p, 10, -1);
                                                        }},
                                           ArgumentCase{"fskSwitch2",
                                                        [](Board& b, int p) {
                                                            return b.setFskDetection(p, 2, 0);
                                                        }},
                                           ArgumentCase{"fskStandard3",
                                                        [](Board& b, int p) {
                                                            return b.setFskDetection(p, 1, 3);
                                                        }},
                                           ArgumentCase{"toneType2",
                                                        [](Board& b, int p) {
                                                            return b.setIdleSettings(p,
                                                                                     withTone(2));
                                                        }},
                                           ArgumentCase{"toneTypeMinus1",
                                                        [](Board& b, int p) {
                                                            return b.setIdleSettings(p,
                                                                                     withTone(-1));
                                                        }},
                                           ArgumentCase{"pickupDelayNegative",
                                                        [](Board& b, int p) {
                                                            return b.pickup(p, -1);
                                                        }},
                                           ArgumentCase{"pickupDelayOverAMinute",
                                                        [](Board& b, int p) {
                                                            return b.pickup(p, 60001);
                                                        }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardFixture, SettingsReachThePortsReceiver) {
    ASSERT_EQ(board->start(), ResultCode::Ok);
    IdleSettings idle;
    idle.toneType = dsp::Signalling::Mf;
    idle.interDigitTimeoutMs = 700;
    idle.silenceOnMs = 900;
    idle.silenceOffMs = 30;
    // Four setters fill one settings structure. The idle settings go first so that the checks
    // below would catch a later setter that wiped them by writing the whole structure.
    ASSERT_EQ(board->setIdleSettings(2, idle), ResultCode::Ok);
    ASSERT_EQ(board->setTwist(2, 6, 3), ResultCode::Ok);
    ASSERT_EQ(board->setSilenceThreshold(2, -40), ResultCode::Ok);
    ASSERT_EQ(board->setFskDetection(2, 1, 2), ResultCode::Ok);
    const auto& s = board->port(2)->receiverSettings();
    EXPECT_EQ(s.toneSignalling, dsp::Signalling::Mf);
    EXPECT_EQ(s.interDigitTimeoutMs, 700);
    EXPECT_EQ(s.silenceOnMs, 900);
    EXPECT_EQ(s.silenceOffMs, 30);
    // The two integers of setTwist end up in differently named fields: the first becomes the twist
    // limit, the second the margin, both in dB.
    EXPECT_EQ(s.twist1Db, 6.0);
    EXPECT_EQ(s.marginDb, 3.0);
    EXPECT_EQ(s.silenceThresholdDbm0, -40.0);
    EXPECT_TRUE(s.fskEnabled);
    EXPECT_EQ(board->port(2)->fskFilter(), FskFilter::V23Only);
    // Port 1 keeps its own.
    EXPECT_EQ(board->port(1)->receiverSettings().toneSignalling, dsp::Signalling::Dtmf);
    EXPECT_FALSE(board->port(1)->receiverSettings().fskEnabled);
}

TEST_F(BoardFixture, OnlyMonitoringPortsRaiseEvents) {
    writeConfig(quickLines("dtmf"));
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1);
    runSeconds(30);
    // Proves that port 2 was quiet because it does not monitor, and not because nobody called it.
    EXPECT_EQ(exchange(2).placedCalls().size(), 1u); // port 2 had its call too
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(events.empty());
    for (const auto& e : events)
        EXPECT_EQ(e.port, 1);
    ASSERT_EQ(eventsOf(Kind::CallerId).size(), 1u);
    EXPECT_EQ(eventsOf(Kind::CallerId)[0].text, "4133334444");
    // Thirty seconds cover the whole first call, left unanswered, and end before the second one.
    EXPECT_EQ(eventsOf(Kind::Ring).size(), 5u);
    // The digits of "A4133334444C" and the silences around them.
    std::string digits;
    // A digit event carries the character code of the digit in its value, so joining them gives
    // back what was sent, including the opening A and the closing C.
    for (const auto& e : eventsOf(Kind::Digit))
        digits += static_cast<char>(e.value);
    EXPECT_EQ(digits, "A4133334444C");
    EXPECT_FALSE(eventsOf(Kind::Silence).empty());

    ASSERT_EQ(board->idleAbort(1), ResultCode::Ok);
    // Cleared after the abort, so whatever is found later was raised by a port that should be
    // silent.
    events.clear();
    runSeconds(60);
    // At 90 seconds the second call, due about 46 seconds in, has been placed. The empty event
    // list therefore comes from the abort.
    EXPECT_GE(exchange(1).placedCalls().size(), 2u);
    EXPECT_TRUE(events.empty());
}

TEST_F(BoardFixture, CallerNameFollowsTheLatestIdentification) {
    // The signallings are used in turn, one for each call: the first call is sent in V.23, which
    // carries a name, the second in DTMF, which carries the number alone.
    writeConfig("[callers]\n1=4133334444 Cecília\n"
                "[port1]\nfirst_call=1\ninterval_min=45\ninterval_max=45\nsignalling=v23,dtmf\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1, dsp::Signalling::Dtmf, true);
    // An unknown name is one space, not an empty string.
    EXPECT_EQ(board->callerName(1), " ");
    std::vector<QString> namesSeen;
    // The name is asked for inside the event, so the board must have stored it before it raises
    // the caller ID.
    onEvent = [&](const BoardEvent& e) {
        if (e.kind == Kind::CallerId)
            namesSeen.push_back(board->callerName(e.port));
    };
    runSeconds(60);
    // The accent of the configured name is lost on the way. The second entry shows that a call
    // without a name clears the previous one instead of leaving Cecilia beside another call.
    EXPECT_EQ(namesSeen, (std::vector<QString>{"Cecilia", " "}));
    EXPECT_EQ(board->callerName(1), " ");
    // A port outside the board gives the same single space; callerName has no result code to
    // report the error with.
    EXPECT_EQ(board->callerName(9), " ");
}

TEST_F(BoardFixture, PickupAnswersAndHangUpEndsTheCall) {
    // The caller talks for 10 seconds once answered and then hangs up; the times below are chosen
    // around that.
    writeConfig("[port1]\nfirst_call=1\nsignalling=dtmf\ntalk=10\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1);
    runSeconds(5); // the caller ID and the first ring
    ASSERT_EQ(eventsOf(Kind::Ring).size(), 1u);
    ASSERT_TRUE(exchange(1).callInProgress());

    ASSERT_EQ(board->pickup(1, 100), ResultCode::Ok);
    EXPECT_TRUE(board->port(1)->offHook());
    // The port counts as off hook at once, before the delay has run out, so a second pickup is
    // refused in the meantime.
    EXPECT_EQ(board->pickup(1, 100), ResultCode::AlreadyOffHook);
    // The delay is 100 ms. At 80 ms the event must not have come yet, and at 120 ms it must have
    // come exactly once.
    runSeconds(0.08);
    EXPECT_TRUE(eventsOf(Kind::AfterPickup).empty());
    runSeconds(0.04);
    EXPECT_EQ(eventsOf(Kind::AfterPickup).size(), 1u);

    // This brings the talk to about 9.1 seconds, just short of the 10 at which the caller hangs
    // up. The 2 seconds further on carry it past that point.
    runSeconds(9);
    EXPECT_EQ(eventsOf(Kind::Ring).size(), 1u); // answered: no more rings
    EXPECT_TRUE(eventsOf(Kind::LineOff).empty());
    runSeconds(2);
    EXPECT_EQ(eventsOf(Kind::LineOff).size(), 1u); // the caller hung up
    EXPECT_TRUE(exchange(1).placedCalls()[0].answered);

    // The caller has already gone, but the port stays off hook until it is hung up, and only then
    // can the line take another call.
    ASSERT_EQ(board->hangUp(1), ResultCode::Ok);
    EXPECT_FALSE(board->port(1)->offHook());
    runSeconds(20);
    EXPECT_EQ(exchange(1).placedCalls().size(), 2u); // calls come again
}

TEST_F(BoardFixture, HangUpRejectsARingingCall) {
    writeConfig("[port1]\nfirst_call=1\nsignalling=dtmf\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1);
    runSeconds(5);
    ASSERT_EQ(eventsOf(Kind::Ring).size(), 1u);
    // The port was never picked up, yet hangUp succeeds and ends the call at the exchange.
    ASSERT_EQ(board->hangUp(1), ResultCode::Ok);
    // Long enough for further rings, had the call gone on.
    runSeconds(15);
    EXPECT_EQ(eventsOf(Kind::Ring).size(), 1u);
    EXPECT_FALSE(exchange(1).callInProgress());
}

struct WithheldCase {
    const char* idleText;
    // The caller ID texts expected from the two calls of the test, in order.
    std::vector<QString> reported;
};

class Withheld : public BoardFixture, public ::testing::WithParamInterface<WithheldCase> {};

TEST_P(Withheld, AWithheldNumberIsReportedAsTheIdleText) {
    // A dash in place of the number makes the caller withhold it. The two signallings make one
    // call arrive in tones and the other in FSK, as both must lead to the same text.
    writeConfig("[callers]\n1=- Ana\n[port1]\nfirst_call=1\ninterval_min=45\ninterval_max=45\n"
                "signalling=dtmf,bell202\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1, dsp::Signalling::Dtmf, true);
    IdleSettings idle;
    idle.withheldNumber = GetParam().idleText;
    // Set after monitoring has begun, and replaces the idle settings given by monitor(); a running
    // port takes up the new text.
    ASSERT_EQ(board->setIdleSettings(1, idle), ResultCode::Ok);
    // The calls start at about 1 and 46 seconds and a third would come at 91, so 80 seconds hold
    // exactly two.
    runSeconds(80);
    ASSERT_EQ(exchange(1).placedCalls().size(), 2u);
    std::vector<QString> reported;
    for (const auto& e : eventsOf(Kind::CallerId))
        reported.push_back(e.text);
    EXPECT_EQ(reported, GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(Texts, Withheld,
                         ::testing::Values(WithheldCase{"@", {"@", "@"}},
                                           WithheldCase{"PRIVADO", {"PRIVADO", "PRIVADO"}},
                                           WithheldCase{"", {}}));

TEST_F(BoardFixture, ShortNumbersAreTakenAsNoise) {
    writeConfig("[callers]\n1=12 Ana\n[port1]\nfirst_call=1\nsignalling=dtmf\n");
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1);
    IdleSettings idle;
    // The caller's number, 12, has two digits, one fewer than this minimum.
    idle.minNumberDigits = 3;
    ASSERT_EQ(board->setIdleSettings(1, idle), ResultCode::Ok);
    runSeconds(10);
    EXPECT_TRUE(eventsOf(Kind::CallerId).empty());
    // The tones were heard and reported one by one; only the caller ID made of them is dropped.
    // Otherwise a dead line would pass this test too.
    EXPECT_FALSE(eventsOf(Kind::Digit).empty());
}

// V.23 takes in Japanese caller ID, which is sent with it; Bell 202 does not.
TEST_F(BoardFixture, TheFskFilterChoosesWhichFskCallerIdsAreReported) {
    // Pairs a filter number with the signallings that should get through it.
    struct Case {
        int filter;
        std::set<dsp::Signalling> reported;
    };
    for (const Case& c : {Case{2, {dsp::Signalling::V23, dsp::Signalling::Ntt}},
                          Case{1, {dsp::Signalling::Bell202}}}) {
        // Written and started anew for each filter, so both go through the same sequence of calls
        // from its beginning.
        writeConfig("[callers]\n1=4133334444 Ana\n"
                    "[port1]\nfirst_call=1\ninterval_min=45\ninterval_max=45\n"
                    "signalling=bell202,v23,ntt\n");
        ASSERT_EQ(board->start(), ResultCode::Ok);
        monitor(1, dsp::Signalling::Dtmf, true);
        // Must follow monitor(), which sets the filter to 0 itself and would undo this choice.
        ASSERT_EQ(board->setFskDetection(1, 1, c.filter), ResultCode::Ok);
        // Calls 45 seconds apart give at least three in this time, one for each signalling.
        runSeconds(150);
        ASSERT_GE(exchange(1).placedCalls().size(), 3u);
        // The expected count comes from the exchange's own record. A call adds 1 only if the
        // filter lets its signalling through and its caller ID was sent to the end, so one cut off
        // when the run stops is not counted.
        std::size_t expected = 0;
        for (const auto& call : exchange(1).placedCalls())
            expected += c.reported.count(call.kind.signalling) && call.callerIdComplete;
        // Guards against zero reports matching zero expected ones.
        EXPECT_GE(expected, 1u) << c.filter;
        EXPECT_EQ(eventsOf(Kind::CallerId).size(), expected) << c.filter;
        // The board has to stop here, because a start on a running board would change nothing and
        // the next filter would meet the old calls.
        ASSERT_EQ(board->shutdown(), ResultCode::Ok);
        events.clear();
    }
}

TEST_F(BoardFixture, AConfigurationErrorKeepsTheBoardStopped) {
    writeConfig("[board]\nports=4\n\n[port2]\nnoise=loud\n");
    EXPECT_EQ(board->start(), ResultCode::ConfigError);
    EXPECT_FALSE(board->running());
    // Port 1 has no fault, but one bad entry stops the whole start: no ports are left and no
    // ticker runs.
    EXPECT_EQ(board->portsCount(), 0);
    EXPECT_EQ(clock->activeTickers(), 0u);
    const QString file = QDir(folder.path()).filePath("quirofone.ini");
    // The board adds the place and cause of its last failure to the fixed text, while the free
    // function describe() knows only the code.
    const QString text = board->describe(toInt(ResultCode::ConfigError));
    EXPECT_TRUE(text.startsWith(describe(ResultCode::ConfigError) + ": " + file + ", linha 5: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("'loud'"));
    EXPECT_TRUE(text.contains("'noise'"));
    // Other codes keep their fixed text.
    EXPECT_EQ(board->describe(toInt(ResultCode::InvalidPort)), describe(ResultCode::InvalidPort));
    EXPECT_EQ(board->describe(0), describe(ResultCode::Ok));
    // A number that is no result code gives an empty text rather than a general message.
    EXPECT_TRUE(board->describe(1234).isEmpty());

    // Mended, the board starts and the old fault is no longer described.
    writeConfig("[board]\nports=2\n");
    EXPECT_EQ(board->start(), ResultCode::Ok);
    EXPECT_EQ(board->portsCount(), 2);
    EXPECT_EQ(board->describe(toInt(ResultCode::ConfigError)), describe(ResultCode::ConfigError));
}

TEST_F(BoardFixture, AMissingRecordingIsASourceError) {
    writeConfig("[port3]\nsource=recording\n; the file\nfile=nada.wav\n");
    EXPECT_EQ(board->start(), ResultCode::SourceError);
    EXPECT_FALSE(board->running());
    EXPECT_EQ(board->portsCount(), 0);
    const QString text = board->describe(toInt(ResultCode::SourceError));
    EXPECT_TRUE(
        text.contains(QDir(folder.path()).filePath("quirofone.ini") + ", linha 4: porta 3: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("nada.wav"));
}

// Eight nested folders of 35 characters each, slash included, add 280 characters to the path,
// which makes the full message long.
TEST_F(BoardFixture, ALongDescriptionNamesTheFileWithoutItsFolder) {
    QTemporaryDir deep;
    QString path = deep.path();
    for (int i = 0; i < 8; ++i)
        path += "/uma-pasta-com-um-nome-bem-comprido";
    ASSERT_TRUE(QDir().mkpath(path));
    QFile f(path + "/quirofone.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[board]\nports=nove\n");
    // Closed by hand because the object lives on to the end of the test, while the start below
    // must find the text on disk.
    f.close();
    board->setConfigPath(path);
    EXPECT_EQ(board->start(), ResultCode::ConfigError);
    // 5 is the number of ConfigError. The normal form gives the full path; the true passed below
    // asks for the short one.
    EXPECT_TRUE(board->describe(5).contains(f.fileName()));
    const QString shortText = board->describe(5, true);
    EXPECT_TRUE(
        shortText.startsWith(describe(ResultCode::ConfigError) + ": quirofone.ini, linha 2: "))
        << shortText.toStdString();
}

// Handlers that call back into the board from inside its events.
TEST_F(BoardFixture, HandlersMayHangUpAndAskForTheNameInsideAnEvent) {
    // Both lines place their first call after one second with the same signalling, so the two
    // caller IDs end together.
    writeConfig(quickLines("bell202"));
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1, dsp::Signalling::Dtmf, true);
    monitor(2, dsp::Signalling::Dtmf, true);
    QStringList names;
    std::vector<int> ports;
    // The handler changes the port that is raising the event and also the one that may be next in
    // turn. The board must look at the state of a port again before each event, not once before
    // going through them.
    onEvent = [&](const BoardEvent& e) {
        if (e.kind == Kind::CallerId) {
            names << board->callerName(e.port);
            ports.push_back(e.port);
            board->hangUp(e.port);
            board->idleAbort(e.port == 1 ? 2 : 1);
        }
    };
    runSeconds(15);
    // Both lines sent their caller ID in the same moment; the first one heard stopped the other.
    EXPECT_EQ(names, QStringList{"Ana"});
    // Makes sure there is exactly one entry before the first is read.
    ASSERT_EQ(ports.size(), 1u);
    const int other = ports[0] == 1 ? 2 : 1;
    EXPECT_FALSE(board->port(other)->monitoring());
    // The other line sent its caller ID in full, so its report is missing because of the abort and
    // not for lack of a call.
    EXPECT_TRUE(exchange(other).placedCalls()[0].callerIdComplete);
    EXPECT_FALSE(exchange(ports[0]).callInProgress()); // hung up from inside the event
}

// The ports are destroyed and built again while one of them is still raising its ring. When the
// handler returns, the board must not go on with the old ports, nor pass on the ring that port 2
// has at the same time.
TEST_F(BoardFixture, AHandlerMayShutTheBoardDownAndStartItAgain) {
    writeConfig(quickLines("dtmf"));
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1);
    monitor(2);
    int rings = 0;
    onEvent = [&](const BoardEvent& e) {
        if (e.kind != Kind::Ring)
            return;
        if (++rings == 1) {
            EXPECT_EQ(board->shutdown(), ResultCode::Ok);
            EXPECT_EQ(board->start(), ResultCode::Ok);
        } else {
            // Reached only if a second ring gets through; it would leave the board stopped, and
            // the checks below would fail.
            board->shutdown();
        }
    };
    runSeconds(30);
    // Restarted from inside the first ring, the board runs on with ports that monitor nothing.
    EXPECT_EQ(rings, 1);
    EXPECT_TRUE(board->running());
    EXPECT_EQ(clock->activeTickers(), 1u);
    // The sample time belongs to the new exchange, which began at zero at the restart. More than
    // 20 seconds of it show that the new ticker kept driving the ports.
    EXPECT_GT(exchange(1).sampleTime(), dsp::samplesFromMs(20'000));
}

TEST_F(BoardFixture, AHandlerMayDropTheLastOwnerOfTheBoard) {
    writeConfig(quickLines("dtmf"));
    ASSERT_EQ(board->start(), ResultCode::Ok);
    monitor(1);
    monitor(2);
    // Taken before the run, as the only way left to tell whether the board was really destroyed; a
    // weak pointer does not keep it alive.
    std::weak_ptr<Board> weak = board;
    // Runs inside a call made by the board itself. The board has to stay alive until that call has
    // returned, and must then go without raising the events still due on port 2 from freed memory.
    onEvent = [&](const BoardEvent&) {
        board.reset();
    };
    // The fixture owns the clock as well, so time can run on after the board has gone.
    runSeconds(30);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(events.empty());
    // Destroying the board must also stop its ticker, or the clock would go on calling into an
    // object that no longer exists.
    EXPECT_EQ(clock->activeTickers(), 0u);
}

} // namespace
} // namespace quirofone::board::testing
