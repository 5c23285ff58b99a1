#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace quirofone::board {

// Stops its ticks when destroyed.
class Ticker {
public:
    virtual ~Ticker() = default;
};

// Where the board takes its time from. The board asks for regular ticks and, at each one,
// processes the line audio up to nowMs() in whole ticks' worth (the rest waits for the next
// one), so late or merged ticks lose no audio.
class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic milliseconds from an arbitrary origin.
    virtual std::int64_t nowMs() const = 0;
    // Calls `tick` about every `periodMs` of this clock's time until the ticker is destroyed.
    virtual std::unique_ptr<Ticker> startTicker(int periodMs, std::function<void()> tick) = 0;
};

// The clock that boards made from now on take: the real one unless a test installed another
// (a GUI test that creates the control by class id installs its manual clock here first).
std::shared_ptr<Clock> clockForNewBoards();
// Null restores the real clock.
void setClockForNewBoards(std::shared_ptr<Clock> clock);

} // namespace quirofone::board
