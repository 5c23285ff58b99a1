#pragma once

#include "quirofone/board/clock.h"

#include <QElapsedTimer>

namespace quirofone::board {

// Wall time from a monotonic timer; ticks from Qt timers on the thread's event loop.
class RealClock final : public Clock {
public:
    RealClock();

    std::int64_t nowMs() const override;
    std::unique_ptr<Ticker> startTicker(int periodMs, std::function<void()> tick) override;

private:
    QElapsedTimer elapsed_;
};

} // namespace quirofone::board
