#pragma once

#include "quirofone/board/board_config.h"
#include "quirofone/board/board_event.h"
#include "quirofone/board/clock.h"
#include "quirofone/board/config_reader.h"
#include "quirofone/board/idle_settings.h"
#include "quirofone/board/port.h"
#include "quirofone/board/result_code.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quirofone::board {

// The virtual board: its ports exist from a successful start() until shutdown(). While it
// runs it ticks every kTickMs of its clock and, at each tick, pulls the line audio due up to
// the clock's time from every port's source through that port's receiver, and hands what the
// monitoring ports report to the event handler, one event at a time.
//
// The ports are made afresh at every start, but each port number keeps the detector settings
// it was given (threshold, twist, FSK, idle settings) across shutdown() and start() for the
// board's life; a port never set starts with the defaults, FSK off. A start on a running board
// succeeds and changes nothing.
//
// The handler may call back into the board (even shut it down, or start it again); the board
// checks after each event that the port it is serving still exists and still monitors.
class Board : public std::enable_shared_from_this<Board> {
public:
    static constexpr int kTickMs = 20;
    // Audio further behind the clock than this is skipped, not caught up on.
    static constexpr std::int64_t kMaxBacklogMs = 1000;

    using EventHandler = std::function<void(const BoardEvent&)>;

    static std::shared_ptr<Board> create(std::shared_ptr<Clock> clock = clockForNewBoards());
    ~Board();

    void setEventHandler(EventHandler handler) { handler_ = std::move(handler); }
    // The stored configuration path; the folder in use is ConfigReader::configFolder() of it.
    void setConfigPath(const QString& path) { configPath_ = path; }
    const QString& configPath() const { return configPath_; }

    ResultCode start();
    ResultCode shutdown();
    bool running() const { return running_; }
    // 0 while stopped.
    int portsCount() const { return static_cast<int>(ports_.size()); }

    // Port operations; InvalidPort outside 1..portsCount(), NotStarted while stopped.
    ResultCode setSilenceThreshold(int port, int dbm0);         // -90..3 dBm0
    ResultCode setTwist(int port, int twist1Db, int twist2Db);  // 0..40 dB each
    ResultCode setFskDetection(int port, int on, int standard); // on 0/1; standard: FskFilter
    ResultCode setIdleSettings(int port, const IdleSettings& settings);
    ResultCode idleStart(int port);
    ResultCode idleAbort(int port);
    // delayMs (0..60000): how long the board holds the line before it reports it answered.
    ResultCode pickup(int port, int delayMs);
    ResultCode hangUp(int port);
    // " " for a port with no identification yet, and for a port that does not exist.
    QString callerName(int port) const;

    // What a code means; for a failed start, also the file (without its folder where
    // `fileWithoutFolder`), line and fault. Empty for a code the board never answers.
    QString describe(int code, bool fileWithoutFolder = false) const;

    // The port numbered `port`, or null.
    Port* port(int port);
    const std::shared_ptr<Clock>& clock() const { return clock_; }

private:
    explicit Board(std::shared_ptr<Clock> clock);
    ResultCode fail(ResultCode code, const ConfigError& error);
    ResultCode portCheck(int port) const;
    void tick();
    bool processBlock(std::size_t samples, std::uint64_t generation);

    std::shared_ptr<Clock> clock_;
    EventHandler handler_;
    QString configPath_;
    bool running_ = false;
    std::vector<std::unique_ptr<Port>> ports_;
    std::vector<Port::Settings> keptSettings_; // by port number from 1, kept while stopped
    std::unique_ptr<Ticker> ticker_;
    std::unique_ptr<Ticker> retiredTicker_; // a ticker stopped from inside its own tick
    std::int64_t startMs_ = 0;
    std::int64_t processedSamples_ = 0;
    std::uint64_t generation_ = 0; // changes whenever the ports are made or dropped
    bool inTick_ = false;
    std::vector<BoardEvent> events_;
    ConfigError startError_;
    ResultCode startErrorCode_ = ResultCode::Ok;
};

} // namespace quirofone::board
