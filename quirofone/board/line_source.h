#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

namespace quirofone::board {

// What the line tells a port besides its audio.
struct LineState {
    bool ringing = false;   // ringing voltage on the line
    bool connected = false; // loop current: the far end is on the call, with the port off hook
    friend bool operator==(const LineState&, const LineState&) = default;
};

// What stands on the far side of a port: it yields 8 kHz line audio and the line's state, in
// step with the samples the board pulls.
class LineSource {
public:
    virtual ~LineSource() = default;

    // Prepares the source when the board starts; answers what is wrong, empty on success.
    virtual QString open() { return {}; }
    // Writes up to out.size() samples (at least one when out is not empty) over which `state`
    // holds, and answers how many.
    virtual std::size_t read(std::span<std::int16_t> out, LineState& state) = 0;
    // The port took the line off hook (Pickup) or put it back (HangUp).
    virtual void setOffHook(bool offHook) = 0;
};

} // namespace quirofone::board
