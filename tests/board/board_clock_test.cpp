// How the board follows its clock: by the clock's time, not by counting ticks.

#include "quirofone/board/board.h"
#include "quirofone/board/real_clock.h"
#include "quirofone/board/simulated_exchange.h"
#include "quirofone/dsp/sample_rate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quirofone::board {
namespace {

// A clock whose time the test sets and whose single ticker the test fires.
class SteppedClock final : public Clock {
public:
    std::int64_t nowMs() const override { return now; }
    std::unique_ptr<Ticker> startTicker(int, std::function<void()> t) override {
        tick = std::move(t);
        return std::make_unique<Ticker>();
    }
    std::int64_t now = 1000;
    std::function<void()> tick;
};

TEST(BoardClock, LateTicksLoseNoAudioAndAStallIsSkipped) {
    QTemporaryDir folder;
    auto clock = std::make_shared<SteppedClock>();
    auto board = Board::create(clock);
    board->setConfigPath(folder.path());
    ASSERT_EQ(board->start(), ResultCode::Ok);
    auto& line = dynamic_cast<SimulatedExchange&>(board->port(1)->source());

    clock->now += 130; // one tick after 130 ms: six whole blocks, the last 10 ms wait
    clock->tick();
    EXPECT_EQ(line.sampleTime(), dsp::samplesFromMs(120));
    clock->tick(); // no time passed: nothing to do
    EXPECT_EQ(line.sampleTime(), dsp::samplesFromMs(120));
    clock->now += 10; // the 10 ms that waited and 10 ms more make a block
    clock->tick();
    EXPECT_EQ(line.sampleTime(), dsp::samplesFromMs(140));
    clock->now += 19; // a tick a millisecond early does nothing, and the next catches up
    clock->tick();
    EXPECT_EQ(line.sampleTime(), dsp::samplesFromMs(140));
    clock->now += 21;
    clock->tick();
    EXPECT_EQ(line.sampleTime(), dsp::samplesFromMs(180));

    clock->now += 60'000; // the program stalled for a minute
    clock->tick();
    EXPECT_EQ(line.sampleTime(), dsp::samplesFromMs(180 + Board::kMaxBacklogMs));
    clock->now += 20;
    clock->tick();
    EXPECT_EQ(line.sampleTime(), dsp::samplesFromMs(200 + Board::kMaxBacklogMs));
}

TEST(BoardClock, TheRealClockTicksOnTheEventLoopAndMayBeStoppedFromItsTick) {
    RealClock clock;
    int ticks = 0;
    std::unique_ptr<Ticker> ticker;
    ticker = clock.startTicker(5, [&] {
        if (++ticks == 3)
            ticker.reset();
    });
    const std::int64_t start = clock.nowMs();
    QDeadlineTimer deadline(5000);
    while (ticker && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(ticks, 3);
    EXPECT_GE(clock.nowMs() - start, 10);
    QCoreApplication::processEvents(); // the stopped timer is deleted here
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ticks, 3);
}

TEST(BoardClock, NewBoardsTakeTheInstalledClock) {
    auto clock = std::make_shared<SteppedClock>();
    setClockForNewBoards(clock);
    EXPECT_EQ(Board::create()->clock(), clock);
    setClockForNewBoards(nullptr);
    EXPECT_NE(dynamic_cast<RealClock*>(Board::create()->clock().get()), nullptr);
}

} // namespace
} // namespace quirofone::board
