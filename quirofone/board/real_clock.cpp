#include "quirofone/board/real_clock.h"

#include <QTimer>

#include <memory>

namespace quirofone::board {

namespace {

class TimerTicker final : public Ticker {
public:
    TimerTicker(int periodMs, std::function<void()> tick)
        : timer_(new QTimer) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(periodMs);
        QObject::connect(timer_, &QTimer::timeout, [state = state_, tick = std::move(tick)] {
            state->ticking = true;
            tick(); // may destroy this ticker
            state->ticking = false;
        });
        timer_->start();
    }
    ~TimerTicker() override {
        timer_->stop();
        timer_->disconnect();
        // Stopped from inside its own tick, the timer is still emitting: let Qt delete it.
        if (state_->ticking)
            timer_->deleteLater();
        else
            delete timer_;
    }

private:
    struct State {
        bool ticking = false;
    };
    // Shared with the connection, which outlives the ticker while a tick is running.
    std::shared_ptr<State> state_ = std::make_shared<State>();
    QTimer* timer_;
};

} // namespace

RealClock::RealClock() {
    elapsed_.start();
}

std::int64_t RealClock::nowMs() const {
    return elapsed_.elapsed();
}

std::unique_ptr<Ticker> RealClock::startTicker(int periodMs, std::function<void()> tick) {
    return std::make_unique<TimerTicker>(periodMs, std::move(tick));
}

} // namespace quirofone::board
