/*
 * Checks a clock whose time the test moves with advance(), so timers are tried without waiting.
 * Callbacks given to startTicker() run inside advance(), with nowMs() showing the time the tick
 * was due. The returned object keeps its ticker going until it is destroyed.
 */
#include "quirofone/board/manual_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quirofone::board {
namespace {

TEST(ManualClock, RunsEveryDueTickInTimeOrder) {
    ManualClock clock;
    std::vector<std::pair<char, std::int64_t>> seen;
    auto a = clock.startTicker(20, [&] { seen.emplace_back('a', clock.nowMs()); });
    auto b = clock.startTicker(30, [&] { seen.emplace_back('b', clock.nowMs()); });
    clock.advance(65);
    // 60 is a multiple of both 20 and 30; there a, started first, comes before b.
    EXPECT_EQ(seen, (std::vector<std::pair<char, std::int64_t>>{
                        {'a', 20}, {'b', 30}, {'a', 40}, {'a', 60}, {'b', 60}}));
    EXPECT_EQ(clock.nowMs(), 65);
    seen.clear();
    clock.advance(15); // 80: a's next tick, b's is at 90
    EXPECT_EQ(seen, (std::vector<std::pair<char, std::int64_t>>{{'a', 80}}));
}

TEST(ManualClock, ADestroyedTickerStopsEvenFromInsideATick) {
    ManualClock clock;
    int aTicks = 0, bTicks = 0;
    std::unique_ptr<Ticker> a;
    // Started before a, so at 10 this tick comes first and destroys a, whose own tick at 10 must
    // then not run.
    auto b = clock.startTicker(10, [&] {
        ++bTicks;
        a.reset(); // stops a, which was due at the same time
    });
    a = clock.startTicker(10, [&] { ++aTicks; });
    clock.advance(50);
    EXPECT_EQ(aTicks, 0);
    EXPECT_EQ(bTicks, 5);
    EXPECT_EQ(clock.activeTickers(), 1u);
    b.reset();
    clock.advance(50);
    EXPECT_EQ(bTicks, 5);
    EXPECT_EQ(clock.activeTickers(), 0u);
}

TEST(ManualClock, TimeDoesNotMoveFromInsideATick) {
    ManualClock clock;
    std::vector<std::int64_t> seen;
    auto t = clock.startTicker(10, [&] {
        // Has no effect here: the first tick still sees 10, not 1010, and the outer advance goes
        // on to 20 and 30.
        clock.advance(1000);
        seen.push_back(clock.nowMs());
    });
    clock.advance(30);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{10, 20, 30}));
}

TEST(ManualClock, ATickerMayOutliveItsClock) {
    auto clock = std::make_unique<ManualClock>();
    auto t = clock->startTicker(10, [] {});
    clock.reset();
    t.reset(); // nothing to stop any more, and nothing breaks
    SUCCEED();
}

} // namespace
} // namespace quirofone::board
