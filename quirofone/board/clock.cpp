/*
 * Holds one process-wide clock for new boards: the first request creates a real clock when none is
 * installed, later requests share it, and installing another replaces it.
 */
#include "quirofone/board/clock.h"

#include "quirofone/board/real_clock.h"

namespace quirofone::board {

namespace {

std::shared_ptr<Clock>& installedClock() {
    static std::shared_ptr<Clock> clock;
    return clock;
}

} // namespace

std::shared_ptr<Clock> clockForNewBoards() {
    auto& clock = installedClock();
    if (!clock)
        clock = std::make_shared<RealClock>();
    return clock;
}

void setClockForNewBoards(std::shared_ptr<Clock> clock) {
    installedClock() = std::move(clock);
}

} // namespace quirofone::board
