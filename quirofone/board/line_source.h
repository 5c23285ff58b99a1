#pragma once

#include "quirofone/board/result_code.h"

#include "quirofone/dsp/caller_id.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace quirofone::board {

// What the line tells a port besides its audio.
struct LineState {
    bool ringing = false;   // ringing voltage on the line
    bool connected = false; // loop current: the far end is on the call, with the port off hook
    friend bool operator==(const LineState&, const LineState&) = default;
};

// Why a source cannot start: the code the start answers, where the configuration named what
// failed (0: nowhere in particular) and what is wrong, in Portuguese.
struct SourceError {
    ResultCode code = ResultCode::SourceError;
    int line = 0;
    QString what;
};

// What a source tells the port besides audio: what a device found on the line itself (a
// modem's ring and caller ID), and the loss and return of the device behind it.
struct LineReport {
    enum class Kind {
        Ring,     // a ring the device reported
        CallerId, // callerId: a caller the device identified
        Lost,     // the device went away: no audio and no reports until Restored
        Restored, // the device is back
    };
    Kind kind = Kind::Ring;
    dsp::CallerId callerId;
    // Lost, Restored: what the operator is told, naming the device; the port writes it to
    // standard error, since the window shows neither.
    QString text;
};

// The reports a source has not handed over yet, oldest first.
class LineReportQueue {
public:
    void push(LineReport report) { reports_.push_back(std::move(report)); }
    bool poll(LineReport& report) {
        if (reports_.empty())
            return false;
        report = std::move(reports_.front());
        reports_.pop_front();
        return true;
    }

private:
    std::deque<LineReport> reports_;
};

// What stands on the far side of a port: it yields 8 kHz line audio and the line's state, in
// step with the samples the board pulls, and reports what it found by itself.
class LineSource {
public:
    virtual ~LineSource() = default;

    // Prepares the source when the board starts; nothing on success.
    virtual std::optional<SourceError> open() { return std::nullopt; }
    // Writes up to out.size() samples over which `state` holds, and answers how many. A source
    // that plays at its own pace (a live device) answers 0 when it has nothing yet; the port then
    // feeds nothing more until the next tick. Every other source writes at least one sample when
    // out is not empty.
    virtual std::size_t read(std::span<std::int16_t> out, LineState& state) = 0;
    // The port took the line off hook (Pickup) or put it back (HangUp).
    virtual void setOffHook(bool offHook) = 0;
    // Takes the oldest report; false when there is none. Asked after each block of audio.
    virtual bool poll(LineReport&) { return false; }
};

} // namespace quirofone::board
