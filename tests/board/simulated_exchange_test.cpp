/*
 * Drives a simulated telephone exchange by pulling line audio from it, and checks when it rings,
 * where the caller identification lies, how calls are spaced and what the hook does. Time on the
 * line advances with the samples read, so half an hour of calls needs no waiting. run() collects
 * line states and audio, which the tests set against the exchange's own record in placedCalls(),
 * kept in sample positions. A test that pulls the line opens the exchange first.
 */
#include "quirofone/board/simulated_exchange.h"
#include "quirofone/dsp/level.h"
#include "quirofone/dsp/sample_rate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace quirofone::board {
namespace {

constexpr std::uint64_t kPerSecond = dsp::kSampleRate;

// The line state of every 10 ms, pulled the way a port pulls it.
struct Trace {
    // One state for each 10 ms block, so states[i] belongs to the audio from sample i * 80 on.
    std::vector<LineState> states;
    std::vector<std::int16_t> audio;
};

// Goes on from where the line stands: a second run() on the same exchange continues its time. The
// length is made up of whole blocks, so a last part shorter than 10 ms is rounded up to a full
// one.
Trace run(SimulatedExchange& x, double seconds) {
    Trace t;
    std::vector<std::int16_t> block(dsp::samplesFromMs(10));
    const auto total = static_cast<std::uint64_t>(seconds * kPerSecond);
    for (std::uint64_t done = 0; done < total; done += block.size()) {
        std::size_t filled = 0;
        LineState first;
        // read() may fill less than it is given, so the rest of the block is asked for again. The
        // loop ends because each read is expected to give at least one sample. The state kept for
        // the block is the one that came with its first part.
        while (filled < block.size()) {
            LineState s;
            const auto n = x.read(std::span(block).subspan(filled), s);
            if (filled == 0)
                first = s;
            filled += n;
        }
        t.states.push_back(first);
        t.audio.insert(t.audio.end(), block.begin(), block.end());
    }
    return t;
}

// One call soon after the start and one known signalling, so the tests can reckon with fixed
// times.
ExchangeSettings quick() {
    ExchangeSettings s;
    s.firstCallS = 1.0;
    s.signallings = {{dsp::Signalling::Bell202, dsp::MessageFormat::Mdmf}};
    return s;
}

TEST(SimulatedExchange, RingsWithTheBrazilianCadenceAndStopsAfterItsRings) {
    SimulatedExchange x(quick());
    ASSERT_FALSE(x.open());
    // One second before the call, five ring cycles of 5 s and one second of silence after them: 27
    // s.
    const auto t = run(x, 1.0 + 5 * 5.0 + 1.0);
    ASSERT_EQ(x.placedCalls().size(), 1u);
    // FSK goes after the first ring: the call opens with a ring at 1 s.
    for (std::size_t i = 0; i < t.states.size(); ++i) {
        const double s = i * 0.01;
        const double intoCall = s - 1.0;
        // Ringing for the first second of each 5 s cycle. The slack of 1e-9 counts a time that
        // rounding leaves just under the end of a ring as pause.
        const bool on = intoCall >= 0 && intoCall < 25.0 && std::fmod(intoCall, 5.0) < 1.0 - 1e-9;
        ASSERT_EQ(t.states[i].ringing, on) << "at " << s << " s";
        ASSERT_FALSE(t.states[i].connected);
    }
    const auto& call = x.placedCalls()[0];
    // The call starts at 1 s and its ring ends at 2 s, so the identification is due at 2.5 s.
    EXPECT_EQ(call.startSample, kPerSecond);
    EXPECT_EQ(call.callerIdStart, kPerSecond * 2 + kPerSecond / 2); // 0.5 s after the first ring
    EXPECT_TRUE(call.callerIdComplete);
    EXPECT_FALSE(call.answered);
}

TEST(SimulatedExchange, ToneCallerIdComesBeforeTheFirstRing) {
    auto settings = quick();
    settings.signallings = {{dsp::Signalling::Dtmf}};
    SimulatedExchange x(settings);
    ASSERT_FALSE(x.open());
    const auto t = run(x, 6.0);
    ASSERT_EQ(x.placedCalls().size(), 1u);
    const auto& call = x.placedCalls()[0];
    EXPECT_EQ(call.callerIdStart, kPerSecond);
    EXPECT_TRUE(call.callerIdComplete);
    const std::size_t firstRing =
        std::find_if(t.states.begin(), t.states.end(), [](auto& s) { return s.ringing; }) -
        t.states.begin();
    // The block index times 80 samples is the position of the first ring, which must lie past the
    // end of the tones.
    EXPECT_GT(firstRing * 80, call.callerIdEnd);
    // The signal is louder than the -50 dBm0 noise around it.
    auto energy = [&](std::uint64_t from, std::uint64_t n) {
        double e = 0;
        for (std::uint64_t i = from; i < from + n; ++i)
            e += double(t.audio[i]) * t.audio[i];
        return e / n;
    };
    EXPECT_GT(energy(call.callerIdStart, 400), 1000 * energy(kPerSecond / 2, 400));
}

// Between calls the line carries the noise at the level set, with Gaussian amplitudes (a
// Gaussian holds 68.3 % of its samples within one standard deviation).
TEST(SimulatedExchange, TheLineBetweenCallsIsNoiseAtItsLevel) {
    for (const double dbm0 : {-50.0, -40.0, -30.0}) {
        ExchangeSettings s;
        // The first call is due at 100 s, well after the 60 s that are measured.
        s.firstCallS = 100.0;
        s.noiseDbm0 = dbm0;
        SimulatedExchange x(s);
        ASSERT_FALSE(x.open());
        const auto t = run(x, 60.0);
        ASSERT_TRUE(x.placedCalls().empty());
        double square = 0;
        for (auto v : t.audio)
            square += double(v) * v;
        const double n = static_cast<double>(t.audio.size());
        const double rms = std::sqrt(square / n);
        // The ratio to the expected amplitude in decibels: 0 is an exact match, and 0.1 dB either
        // way is allowed.
        EXPECT_NEAR(20.0 * std::log10(rms / dsp::rmsAmplitude(dbm0)), 0.0, 0.1) << dbm0;
        // The noise is centred on zero, so its rms value serves as the standard deviation.
        const auto within = std::count_if(t.audio.begin(), t.audio.end(),
                                          [rms](std::int16_t v) { return std::abs(v) <= rms; });
        EXPECT_NEAR(within / n, 0.683, 0.01) << dbm0;
    }
}

TEST(SimulatedExchange, CallsStartAtTheDrawnIntervalUnlessTheLastOneIsStillGoing) {
    // One ring: calls end well inside the interval. Five rings (25 s): many are still going
    // when the next is due, and hold it back to two seconds after they end.
    for (const int rings : {1, 5}) {
        SCOPED_TRACE(rings);
        ExchangeSettings s;
        s.seed = 7;
        s.rings = rings;
        SimulatedExchange x(s);
        ASSERT_FALSE(x.open());
        run(x, 1800);
        const auto& calls = x.placedCalls();
        // With starts at most 40 s apart, 1800 s hold about 45 calls; asking for 40 leaves room
        // for the wait before the first.
        ASSERT_GE(calls.size(), 40u);
        std::set<std::uint64_t> intervals;
        int heldBack = 0;
        for (std::size_t i = 1; i < calls.size(); ++i) {
            const auto& last = calls[i - 1];
            // The end must be recorded before the distance from it means anything: both
            // differences below are unsigned.
            ASSERT_GT(last.endSample, last.startSample);
            const std::uint64_t interval = calls[i].startSample - last.startSample;
            const std::uint64_t afterEnd = calls[i].startSample - last.endSample;
            EXPECT_GE(afterEnd, 2 * kPerSecond);
            // Held back means starting exactly two seconds after the last end, and later than the
            // shortest interval. Whatever does not fit this has to lie within the drawn 20 to 40
            // s.
            if (afterEnd == 2 * kPerSecond && interval > 20 * kPerSecond) {
                ++heldBack;
            } else {
                EXPECT_GE(interval, 20 * kPerSecond);
                EXPECT_LE(interval, 40 * kPerSecond);
            }
            intervals.insert(interval);
        }
        // Held-back calls can repeat an interval, so not all of them have to differ.
        EXPECT_GT(intervals.size(), calls.size() / 3); // drawn, not fixed
        if (rings == 1)
            EXPECT_EQ(heldBack, 0);
        else
            EXPECT_GT(heldBack, 0);
    }
}

TEST(SimulatedExchange, TheSameSeedPlacesTheSameCalls) {
    // Start and number together stand for a call, so both the drawn times and the drawn callers
    // have to repeat.
    auto callsOf = [](std::uint64_t seed) {
        ExchangeSettings s;
        s.seed = seed;
        SimulatedExchange x(s);
        x.open();
        run(x, 600);
        std::vector<std::pair<std::uint64_t, QString>> out;
        for (const auto& c : x.placedCalls())
            out.emplace_back(c.startSample, c.caller.number);
        return out;
    };
    EXPECT_EQ(callsOf(3), callsOf(3));
    EXPECT_NE(callsOf(3), callsOf(4));
}

// A day's soak of a full board grew the heap by a record per call; the exchange keeps the
// latest calls only.
TEST(SimulatedExchange, KeepsTheLatestCallsOnlyAndCountsThemAll) {
    ExchangeSettings s;
    s.firstCallS = 1.0;
    // Short intervals, a single 100 ms ring and a two-digit number keep the calls brief, so that
    // the limit is passed after little audio.
    s.intervalMinS = s.intervalMaxS = 1.0;
    s.rings = 1;
    s.ringOnMs = 100;
    s.ringOffMs = 100;
    s.signallings = {{dsp::Signalling::Dtmf}};
    s.callers = {{QStringLiteral("12"), QString()}};
    SimulatedExchange x(s);
    ASSERT_FALSE(x.open());
    std::vector<std::uint64_t> starts;
    // A 100 ms read is short against the second between calls, so at most one call is new after it
    // and back() is that call.
    std::vector<std::int16_t> block(dsp::samplesFromMs(100));
    while (x.callsPlaced() < SimulatedExchange::kKeptCalls + 100) {
        LineState state;
        x.read(block, state);
        if (starts.size() < x.callsPlaced())
            starts.push_back(x.placedCalls().back().startSample);
    }
    const auto& calls = x.placedCalls();
    ASSERT_EQ(calls.size(), SimulatedExchange::kKeptCalls);
    // The loop stops at 100 calls more than are kept, so the oldest one left is starts[100].
    EXPECT_EQ(calls.front().startSample, starts[starts.size() - calls.size()]);
    EXPECT_EQ(calls.back().startSample, starts.back());
}

TEST(SimulatedExchange, AnsweringStopsTheRingingUntilTheCallerHangsUp) {
    auto settings = quick();
    settings.talkS = 10;
    SimulatedExchange x(settings);
    ASSERT_FALSE(x.open());
    run(x, 1.5); // first ring
    x.setOffHook(true);
    const auto talk = run(x, 12);
    EXPECT_TRUE(x.placedCalls()[0].answered);
    for (std::size_t i = 0; i < talk.states.size(); ++i) {
        EXPECT_FALSE(talk.states[i].ringing);
        // Connected for the 10 s of talk: blocks 0 to 999, with slack for the rounding of i *
        // 0.01.
        EXPECT_EQ(talk.states[i].connected, i * 0.01 < 10.0 - 1e-9) << i;
    }
    // While the port stays off hook no new call comes.
    run(x, 120);
    EXPECT_EQ(x.placedCalls().size(), 1u);
    // Long past its due time, the next call comes shortly after the line is free again.
    x.setOffHook(false);
    run(x, 20);
    EXPECT_EQ(x.placedCalls().size(), 2u);
}

TEST(SimulatedExchange, HangingUpEndsARingingCall) {
    SimulatedExchange x(quick());
    ASSERT_FALSE(x.open());
    run(x, 1.5);
    ASSERT_TRUE(x.callInProgress());
    // The port was never off hook here; going on hook while it rings is enough to end the call.
    x.setOffHook(false);
    // Without the hang-up, the rings due at 6 s and 11 s would fall into these 10 s.
    const auto after = run(x, 10);
    EXPECT_FALSE(x.callInProgress());
    for (const auto& s : after.states)
        EXPECT_FALSE(s.ringing);
}

TEST(SimulatedExchange, NamesGoOutAsPrintableAscii) {
    EXPECT_EQ(lineName(QStringLiteral("João Gonçalves")), QStringLiteral("Joao Goncalves"));
    EXPECT_EQ(lineName(QStringLiteral("Cecília Nóbrega")), QStringLiteral("Cecilia Nobrega"));
    // A letter loses its accent, while a character with no ASCII form becomes a question mark.
    // That is why a question mark in a built-in name below would betray a character that cannot be
    // sent.
    EXPECT_EQ(lineName(QStringLiteral("Zé ½")), QStringLiteral("Ze ?"));
    for (const auto& c : builtInCallers()) {
        EXPECT_LE(c.name.size(), 15);
        EXPECT_FALSE(lineName(c.name).contains(u'?')) << c.name.toStdString();
    }
}

} // namespace
} // namespace quirofone::board
