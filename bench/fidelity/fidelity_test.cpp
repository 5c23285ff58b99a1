// The comparison's own rules: what counts as exact and as wrong, how the peers' output and bare
// digit streams are read, and how ours is placed against the best peer.

#include "judge.h"
#include "minimodem_decoder.h"
#include "multimon_decoder.h"
#include "table.h"
#include "tone_framing.h"

#include <gtest/gtest.h>

namespace fidelity {
namespace {

Decoded callers(std::vector<Caller> c, int waiting = 0) {
    Decoded d;
    d.callers = std::move(c);
    d.messagesWaiting = waiting;
    return d;
}

Decoded digits(std::string s) {
    Decoded d;
    d.digits = std::move(s);
    return d;
}

// exact and wrong are judged apart: a miss sets neither, and no row expects both.
struct JudgeCase {
    const char* what;
    Expect expect;
    Content sent;
    Decoded got;
    bool exact;
    bool wrong;
};

TEST(FidelityJudge, ExactAndWrongFollowWhatWasSent) {
    const Content caller{"1133224455", "MARIA", {}};
    // An empty name in what was sent means none was sent, so the caller's name is then not
    // compared.
    const Content noName{"1133224455", {}, {}};
    const Content keys{{}, {}, "123#"};
    // Messages a decoder rejected itself must count as nothing reported: right where silence is
    // due, a plain miss where a message waiting was sent.
    Decoded malformedOnly;
    malformedOnly.malformed = {"bell202 bad-checksum", "v23 truncated"};
    // A number with lost digits is wrong, since it is still reported as a caller, but a digit
    // stream with gaps is only a miss. What separates the two digit verdicts is order: 13# can be
    // had from 123# by leaving digits out, while 124#, 1233# and 213# cannot.
    const JudgeCase cases[] = {
        {"the caller", Expect::Caller, caller, callers({{"1133224455", "MARIA"}}), true, false},
        {"twice the same", Expect::Caller, caller,
         callers({{"1133224455", "MARIA"}, {"1133224455", "MARIA"}}), true, false},
        {"nothing", Expect::Caller, caller, {}, false, false},
        {"digits lost, still reported", Expect::Caller, caller, callers({{"13224455", "MARIA"}}),
         false, true},
        {"a right and a wrong one", Expect::Caller, caller,
         callers({{"1133224455", "MARIA"}, {"1133224456", "MARIA"}}), false, true},
        {"name garbled", Expect::Caller, caller, callers({{"1133224455", "MAR1A"}}), false, true},
        {"no name sent, any name", Expect::Caller, noName, callers({{"1133224455", "X"}}), true,
         false},
        {"message waiting for a caller", Expect::Caller, caller,
         callers({{"1133224455", "MARIA"}}, 1), false, true},
        {"message waiting", Expect::MessageWaiting, {}, callers({}, 1), true, false},
        {"waiting taken for a caller",
         Expect::MessageWaiting,
         {},
         callers({{"14306", ""}}),
         false,
         true},
        {"waiting not heard", Expect::MessageWaiting, {}, malformedOnly, false, false},
        {"the digits", Expect::Digits, keys, digits("123#"), true, false},
        {"a digit lost", Expect::Digits, keys, digits("13#"), false, false},
        {"a digit changed", Expect::Digits, keys, digits("124#"), false, true},
        {"a digit added", Expect::Digits, keys, digits("1233#"), false, true},
        {"out of order", Expect::Digits, keys, digits("213#"), false, true},
        {"silent", Expect::Silence, {}, malformedOnly, true, false},
        {"a caller from a bad checksum", Expect::Silence, {}, callers({{"", ""}}), false, true},
    };
    for (const JudgeCase& c : cases) {
        const Verdict v = judge(c.expect, c.sent, c.got);
        EXPECT_EQ(v.exact, c.exact) << c.what;
        EXPECT_EQ(v.wrong, c.wrong) << c.what;
    }
}

TEST(FidelityJudge, TalkOffCountsEveryReportOfItsKind) {
    Decoded d = callers({{"1", ""}, {"2", ""}}, 1);
    d.digits = "55#";
    // The three digits of 55# count here and the callers and waiting do not; the next check counts
    // two callers and one waiting, and not the digits.
    EXPECT_EQ(judge(Expect::NoDigits, {}, d).falseReports, 3);
    EXPECT_EQ(judge(Expect::NoMessages, {}, d).falseReports, 3);
    EXPECT_EQ(judge(Expect::NoMessages, {}, digits("1")).falseReports, 0);
}

TEST(FidelityToneFraming, NumbersComeOnlyFromClosedForms) {
    struct Case {
        const char* digits;
        std::vector<std::string> numbers;
    };
    // A form opens with A, B or D and closes with C or #. A second opener drops an unclosed form,
    // so A12A34C gives only 34. B00C and D1# give one caller with an empty number, which differs
    // from the empty list AC gives.
    const Case cases[] = {
        {"A1133224455C", {"1133224455"}},
        {"*9A12#", {"12"}},
        {"D55C", {"55"}},
        {"B00C", {""}}, // an absent number, still a caller ID
        {"D1#", {""}},
        {"A123", {}}, // never closed
        {"AC", {}},   // nothing in it
        {"A12A34C", {"34"}},
        {"A12CA34C", {"12", "34"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const Caller& caller : callersFromDigits(c.digits))
            got.push_back(caller.number);
        EXPECT_EQ(got, c.numbers) << c.digits;
    }
}

// The MWI line has a CID too, 14306, but must add to the waiting count and not to the callers. The
// RVD line adds nothing, and the DTMF lines join into A7 although other lines stand between them.
TEST(FidelityPeerOutput, MultimonLinesGiveCallersWaitingAndDigits) {
    const Decoded d =
        parseMultimon("DTMF: A\n"
                      "CLIPFSK: CS DATE=04201635 CID=VFAX CNT=MARIA DA SILVA\n"
                      "CLIPFSK: MWI DATE=04201636 CID=14306 RACNT=O Unavailable VI=.\n"
                      "CLIPFSK: RVD len=21 unknown (0x30)P\n"
                      "CLIPFSK: CS DATE=01011200 CID=5551234\n"
                      "DTMF: 7\n");
    // Asserted, not expected, because the lines below index into callers.
    ASSERT_EQ(d.callers.size(), 2u);
    EXPECT_EQ(d.callers[0].number, "VFAX");
    EXPECT_EQ(d.callers[0].name, "MARIA DA SILVA");
    EXPECT_EQ(d.callers[1].number, "5551234");
    EXPECT_EQ(d.callers[1].name, "");
    EXPECT_EQ(d.messagesWaiting, 1);
    EXPECT_EQ(d.digits, "A7");
}

// The first block has its name before the number and the second has no name. The dashes go from
// 480-634-3526, which holds ten digits, and stay in 890-x23-4567, which holds nine.
TEST(FidelityPeerOutput, MinimodemBlocksInAnyFieldOrder) {
    const Decoded d = parseMinimodem("CALLER-ID\nTime:  08/13 18:17\nName:  Cell Phone   AZ\n"
                                     "Phone: 480-634-3526\n"
                                     "CALLER-ID\nTime:  06/07 08:09\nPhone: 890-x23-4567\n"
                                     "CALLER-ID\nPhone: 16710\n");
    ASSERT_EQ(d.callers.size(), 3u);
    EXPECT_EQ(d.callers[0].number, "4806343526");
    EXPECT_EQ(d.callers[0].name, "Cell Phone   AZ");
    EXPECT_EQ(d.callers[1].number, "890-x23-4567"); // not ten digits: as shown
    EXPECT_EQ(d.callers[2].number, "16710");
}

TEST(FidelityTable, OursIsBehindWhenAPeerHasMoreExactOrFewerWrong) {
    auto tally = [](int exact, int wrong, bool applicable = true) {
        Tally t;
        t.total = 10;
        t.exact = exact;
        t.wrong = wrong;
        t.applicable = applicable;
        return t;
    };
    EXPECT_EQ(standing(tally(8, 0), {tally(9, 0)}, Expect::Caller), "BEHIND");
    // More exact cases do not make up for a wrong one: 8 against 5, but 1 wrong against none, is
    // still behind.
    EXPECT_EQ(standing(tally(8, 1), {tally(5, 0)}, Expect::Caller), "BEHIND");
    EXPECT_EQ(standing(tally(8, 0), {tally(8, 0), tally(3, 2)}, Expect::Caller), "level");
    // The peer that ties at 8 exact has 2 wrong, and that puts ours ahead.
    EXPECT_EQ(standing(tally(8, 0), {tally(7, 0), tally(8, 2)}, Expect::Caller), "ahead");
    // A peer without a receiver for the family is left out even with 10 of 10, and with no peer
    // left there is no standing.
    EXPECT_EQ(standing(tally(0, 0), {tally(10, 0, false)}, Expect::Caller), "-");

    // Talk-off rows are placed by false reports, and fewer is better.
    Tally quiet, noisy;
    quiet.falseReports = 0;
    noisy.falseReports = 12;
    EXPECT_EQ(standing(quiet, {noisy}, Expect::NoDigits), "ahead");
    EXPECT_EQ(standing(noisy, {quiet}, Expect::NoDigits), "BEHIND");
}

} // namespace
} // namespace fidelity
