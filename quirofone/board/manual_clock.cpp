/*
 * Keeps simulated time and its tickers in one shared state: a ticker's destructor erases its
 * entry, and advance() runs the due ones in turn, inside the call.
 */
#include "quirofone/board/manual_clock.h"

#include <algorithm>

namespace quirofone::board {

class ManualClock::ManualTicker final : public Ticker {
public:
    ManualTicker(std::weak_ptr<State> state, int id)
        : state_(std::move(state))
        , id_(id) {}
    ~ManualTicker() override {
        if (auto state = state_.lock())
            state->entries.erase(id_);
    }

private:
    std::weak_ptr<State> state_;
    int id_;
};

std::unique_ptr<Ticker> ManualClock::startTicker(int periodMs, std::function<void()> tick) {
    const int id = state_->nextId++;
    // With a period of 0, dueMs would never pass the target and advance() would not end.
    const std::int64_t period = std::max(1, periodMs);
    state_->entries.emplace(id,
                            Entry{period, state_->now + period,
                                  std::make_shared<const std::function<void()>>(std::move(tick))});
    return std::make_unique<ManualTicker>(state_, id);
}

void ManualClock::advance(std::int64_t ms) {
    if (state_->advancing || ms <= 0)
        return;
    // Keeps the state alive even if a tick drops the last reference to this clock.
    const auto state = state_;
    state->advancing = true;
    const std::int64_t target = state->now + ms;
    for (;;) {
        // Searched afresh each round, since a tick may start or stop tickers; on equal times the
        // lower id, started first, wins.
        auto next = state->entries.end();
        for (auto it = state->entries.begin(); it != state->entries.end(); ++it)
            if (it->second.dueMs <= target &&
                (next == state->entries.end() || it->second.dueMs < next->second.dueMs))
                next = it;
        if (next == state->entries.end())
            break;
        state->now = next->second.dueMs;
        // Done before the tick, which may erase this entry. From 0, advance(50) with period 20
        // ticks at 20 and 40, leaving 60 due.
        next->second.dueMs += next->second.periodMs;
        // Held here: the tick may stop its own ticker.
        const auto tick = next->second.tick;
        (*tick)();
    }
    state->now = target;
    state->advancing = false;
}

} // namespace quirofone::board
