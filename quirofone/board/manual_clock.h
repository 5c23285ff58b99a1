#pragma once

#include "quirofone/board/clock.h"

#include <map>
#include <memory>

namespace quirofone::board {

// A clock that moves only when told to: advance() runs every tick that falls due on the way,
// in time order, with nowMs() set to each tick's time. An hour of line traffic runs as fast
// as the board can process it, and the same way every time.
class ManualClock final : public Clock {
public:
    std::int64_t nowMs() const override { return state_->now; }
    std::unique_ptr<Ticker> startTicker(int periodMs, std::function<void()> tick) override;

    // A call made from inside a tick is ignored: time cannot move while it is being handled.
    void advance(std::int64_t ms);
    std::size_t activeTickers() const { return state_->entries.size(); }

private:
    struct Entry {
        std::int64_t periodMs;
        std::int64_t dueMs;
        // Shared, so that a tick runs on a reference that outlives its entry (it may stop its
        // own ticker) without copying the function, and its captures, at every tick.
        std::shared_ptr<const std::function<void()>> tick;
    };
    struct State {
        std::int64_t now = 0;
        int nextId = 1;
        bool advancing = false;
        std::map<int, Entry> entries;
    };
    class ManualTicker;

    // Shared with the tickers, which may outlive the clock.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace quirofone::board
