#include "quirofone/board/board.h"

#include "quirofone/dsp/sample_rate.h"

#include <algorithm>

namespace quirofone::board {

// The constructor is private, which rules out make_shared; shared ownership is required because
// start() and tick() take pointers from the board itself.
std::shared_ptr<Board> Board::create(std::shared_ptr<Clock> clock) {
    return std::shared_ptr<Board>(new Board(std::move(clock)));
}

Board::Board(std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : clockForNewBoards()) {}

Board::~Board() = default;

// Keeps the details for describe() and returns the code, so that start() can return it directly.
ResultCode Board::fail(ResultCode code, const ConfigError& error) {
    startErrorCode_ = code;
    startError_ = error;
    return code;
}

ResultCode Board::start() {
    // A second start keeps the running board, so an operator who starts again recovers.
    if (running_)
        return ResultCode::Ok;
    startErrorCode_ = ResultCode::Ok;
    ConfigError error;
    const QString folder = ConfigReader::configFolder(configPath_);
    const auto config = ConfigReader::read(folder, error);
    if (!config)
        return fail(ResultCode::ConfigError, error);

    // Ports gather in a local vector and replace ports_ only when every source has opened. A
    // failure halfway destroys those already made and leaves the board stopped.
    std::vector<std::unique_ptr<Port>> ports;
    for (std::size_t i = 0; i < config->ports.size(); ++i) {
        const auto& portConfig = config->ports[i];
        auto source = portConfig.source->make(StartContext{clock_});
        if (const auto wrong = source->open()) {
            const QString file =
                config->file.isEmpty() ? QStringLiteral("configuração embutida") : config->file;
            return fail(wrong->code,
                        ConfigError{file, wrong->line,
                                    QStringLiteral("porta %1: %2").arg(i + 1).arg(wrong->what)});
        }
        ports.push_back(std::make_unique<Port>(static_cast<int>(i + 1), std::move(source)));
        // The configuration may have more ports than were ever kept: with two kept and four
        // configured, ports 3 and 4 stay at their defaults.
        if (i < keptSettings_.size())
            ports.back()->restore(keptSettings_[i]);
    }

    ports_ = std::move(ports);
    ++generation_;
    running_ = true;
    // Taken after the sources have opened, so the time spent waiting for a device is not owed as
    // audio.
    startMs_ = clock_->nowMs();
    processedSamples_ = 0;
    // The board owns the ticker; a shared pointer in its callback would keep the board alive for
    // as long as it ticks.
    std::weak_ptr<Board> weak = weak_from_this();
    ticker_ = clock_->startTicker(kTickMs, [weak] {
        if (auto self = weak.lock())
            self->tick();
    });
    return ResultCode::Ok;
}

ResultCode Board::shutdown() {
    if (!running_)
        return ResultCode::NotStarted;
    running_ = false;
    ++generation_;
    // Never shrinks: a run with fewer ports leaves the settings of the higher numbers in place for
    // a later start.
    keptSettings_.resize(std::max(keptSettings_.size(), ports_.size()));
    for (std::size_t i = 0; i < ports_.size(); ++i)
        keptSettings_[i] = ports_[i]->settings();
    // Called from a handler, this runs inside the ticker's own callback, so the ticker is kept
    // until tick() ends.
    if (inTick_)
        retiredTicker_ = std::move(ticker_);
    ticker_.reset();
    ports_.clear();
    return ResultCode::Ok;
}

// A stopped board answers NotStarted whatever the port number.
ResultCode Board::portCheck(int port) const {
    if (!running_)
        return ResultCode::NotStarted;
    if (port < 1 || port > portsCount())
        return ResultCode::InvalidPort;
    return ResultCode::Ok;
}

// The pointer is good only until shutdown(), which destroys the ports.
Port* Board::port(int port) {
    return portCheck(port) == ResultCode::Ok ? ports_[static_cast<std::size_t>(port - 1)].get()
                                             : nullptr;
}

// Like the setters below, checks the port before the values; once portCheck() passes, port()
// cannot return null.
ResultCode Board::setSilenceThreshold(int port, int dbm0) {
    if (const auto c = portCheck(port); c != ResultCode::Ok)
        return c;
    if (dbm0 < -90 || dbm0 > 3)
        return ResultCode::InvalidArgument;
    this->port(port)->setSilenceThreshold(dbm0);
    return ResultCode::Ok;
}

ResultCode Board::setTwist(int port, int twist1Db, int twist2Db) {
    if (const auto c = portCheck(port); c != ResultCode::Ok)
        return c;
    if (twist1Db < 0 || twist1Db > 40 || twist2Db < 0 || twist2Db > 40)
        return ResultCode::InvalidArgument;
    this->port(port)->setTwist(twist1Db, twist2Db);
    return ResultCode::Ok;
}

ResultCode Board::setFskDetection(int port, int on, int standard) {
    if (const auto c = portCheck(port); c != ResultCode::Ok)
        return c;
    // `on` must be exactly 0 or 1, and `standard` is checked before it is cast to FskFilter.
    if ((on != 0 && on != 1) || standard < 0 || standard > 2)
        return ResultCode::InvalidArgument;
    this->port(port)->setFsk(on == 1, static_cast<FskFilter>(standard));
    return ResultCode::Ok;
}

ResultCode Board::setIdleSettings(int port, const IdleSettings& settings) {
    if (const auto c = portCheck(port); c != ResultCode::Ok)
        return c;
    if (!settings.valid())
        return ResultCode::InvalidArgument;
    this->port(port)->setIdleSettings(settings);
    return ResultCode::Ok;
}

ResultCode Board::idleStart(int port) {
    if (const auto c = portCheck(port); c != ResultCode::Ok)
        return c;
    this->port(port)->startMonitoring();
    return ResultCode::Ok;
}

ResultCode Board::idleAbort(int port) {
    if (const auto c = portCheck(port); c != ResultCode::Ok)
        return c;
    this->port(port)->stopMonitoring();
    return ResultCode::Ok;
}

ResultCode Board::pickup(int port, int delayMs) {
    if (const auto c = portCheck(port); c != ResultCode::Ok)
        return c;
    // A bad delay is reported even when the port is already off hook.
    if (delayMs < 0 || delayMs > 60000)
        return ResultCode::InvalidArgument;
    Port* p = this->port(port);
    if (p->offHook())
        return ResultCode::AlreadyOffHook;
    p->pickup(delayMs);
    return ResultCode::Ok;
}

ResultCode Board::hangUp(int port) {
    if (const auto c = portCheck(port); c != ResultCode::Ok)
        return c;
    this->port(port)->hangUp();
    return ResultCode::Ok;
}

QString Board::callerName(int port) const {
    if (portCheck(port) != ResultCode::Ok)
        return QStringLiteral(" ");
    return ports_[static_cast<std::size_t>(port - 1)]->callerName();
}

QString Board::describe(int code, bool fileWithoutFolder) const {
    const QString fixed = board::describe(static_cast<ResultCode>(code));
    // Details are added only for the code with which the last start failed; a successful start
    // leaves Ok there.
    if (code == toInt(ResultCode::Ok) || code != toInt(startErrorCode_))
        return fixed;
    return fixed + QStringLiteral(": ") + startError_.describe(fileWithoutFolder);
}

void Board::tick() {
    if (inTick_ || !running_)
        return;
    const auto self = shared_from_this(); // a handler may drop the board's last owner
    inTick_ = true;
    const std::uint64_t generation = generation_;
    const auto perMs = static_cast<std::int64_t>(dsp::samplesFromMs(1));
    std::int64_t due = (clock_->nowMs() - startMs_) * perMs - processedSamples_;
    if (due > kMaxBacklogMs * perMs) {
        startMs_ += (due - kMaxBacklogMs * perMs) / perMs;
        due = (clock_->nowMs() - startMs_) * perMs - processedSamples_;
    }
    // Whole blocks only: a tick a millisecond late would otherwise run its last few samples as
    // a block of their own, which costs every port nearly what a whole block does (a board
    // whose ticks came 1 ms late every other time managed 11 to 13 % fewer ports). They wait
    // for the next tick instead.
    const std::int64_t block = kTickMs * perMs;
    for (; due >= block; due -= block) {
        if (!processBlock(static_cast<std::size_t>(block), generation))
            break;
        processedSamples_ += block;
    }
    inTick_ = false;
    retiredTicker_.reset();
}

// Returns false once a handler has shut down or restarted the board, which ends the tick.
bool Board::processBlock(std::size_t samples, std::uint64_t generation) {
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        events_.clear();
        ports_[i]->process(samples, events_);
        // Handlers cannot refill the batch: ticks do not nest (inTick_).
        for (const auto& e : events_) {
            // Checked before ports_[i] is touched again, as the previous event's handler may have
            // destroyed that port.
            if (generation != generation_)
                return false;
            Port& port = *ports_[i];
            // A handler that stops monitoring on this port discards the rest of its batch.
            if (!port.monitoring())
                break;
            // Stored before the handler runs, so callerName() already gives the new name inside
            // it.
            if (e.kind == BoardEvent::Kind::CallerId)
                port.identified(e.name);
            if (handler_)
                handler_(e);
        }
        // Covers the last event's handler, which the check inside the loop never sees.
        if (generation != generation_)
            return false;
    }
    return true;
}

} // namespace quirofone::board
