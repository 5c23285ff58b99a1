#pragma once

#include "quirofone/board/board_event.h"
#include "quirofone/board/idle_settings.h"
#include "quirofone/board/line_source.h"

#include "quirofone/dsp/caller_id_receiver.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quirofone::board {

// Which FSK caller IDs a port reports (SetFSKDetection's third argument; V.23 takes in Japanese
// caller ID, which is sent with it); tone caller IDs pass
// it whatever it is.
enum class FskFilter { Any = 0, Bell202Only = 1, V23Only = 2 };
bool passes(FskFilter filter, dsp::Signalling signalling);

// One line of the board: its source, hook and monitoring state, and the receiver that listens
// to the line while the port monitors it.
class Port {
public:
    Port(int number, std::unique_ptr<LineSource> source);

    int number() const { return number_; }
    LineSource& source() { return *source_; }

    // Detector settings; they apply at once and survive IdleAbort/IdleStart.
    void setSilenceThreshold(double dbm0);
    // Twist 2 is the receiver's margin over the other tones of a group.
    void setTwist(double twist1Db, double twist2Db);
    void setFsk(bool enabled, FskFilter filter);
    void setIdleSettings(const IdleSettings& settings);
    const dsp::CallerIdReceiverSettings& receiverSettings() const { return receiver_.settings(); }
    const IdleSettings& idleSettings() const { return idle_; }
    FskFilter fskFilter() const { return fskFilter_; }

    // All of the detector settings at once, so that the port made for this line at the next
    // start takes them over.
    struct Settings {
        dsp::CallerIdReceiverSettings receiver;
        IdleSettings idle;
        FskFilter fskFilter = FskFilter::Any;
    };
    Settings settings() const { return {receiver_.settings(), idle_, fskFilter_}; }
    void restore(const Settings& settings);

    // Monitoring starts afresh: what the receiver had half heard is forgotten.
    void startMonitoring();
    void stopMonitoring() { monitoring_ = false; }
    bool monitoring() const { return monitoring_; }

    bool offHook() const { return offHook_; }
    // Off hook now; AfterPickup once `delayMs` of line time have passed.
    void pickup(int delayMs);
    void hangUp();

    // The latest identification, kept when it is reported.
    void identified(const QString& name) { callerName_ = name; }
    const QString& callerName() const { return callerName_; }

    // Pulls `samples` of line audio (at most kMaxBlock; fewer when a live source has no more
    // yet), then the source's own reports, and appends what a monitoring port reports to
    // `events`.
    static constexpr std::size_t kMaxBlock = 1600;
    void process(std::size_t samples, std::vector<BoardEvent>& events);

private:
    void collect(std::vector<BoardEvent>& events);
    void reported(const LineReport& report, std::vector<BoardEvent>& events);
    // `filtered`: subject to the FSK standard's filter.
    void callerId(const dsp::CallerId& id, std::vector<BoardEvent>& events, bool filtered);

    // What process() needs at every block comes first, within a cache line's reach: the board
    // serves its ports in turn, and each is cold again when its turn comes.
    int number_;
    bool monitoring_ = false;
    bool offHook_ = false;
    bool connected_ = false;
    std::unique_ptr<LineSource> source_;
    dsp::CallerIdReceiver receiver_;
    std::vector<std::int16_t> buffer_;
    std::int64_t afterPickupIn_ = -1; // samples to go; -1: none pending

    IdleSettings idle_;
    FskFilter fskFilter_ = FskFilter::Any;
    int reportedRings_ = 0; // rings the source reported since monitoring started
    QString callerName_ = QStringLiteral(" ");
};

} // namespace quirofone::board
