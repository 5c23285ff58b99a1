#pragma once

#include <QString>

#include <cstdint>

namespace quirofone::board {

// The codes the board's operations answer; 0 is success. The control describes each with
// GetErrorDescription.
enum class ResultCode : std::int16_t {
    Ok = 0,
    NotStarted = 1, // the operation needs a started board
    // 2 is not answered: StartLibrary on a started board succeeds and leaves it running.
    InvalidPort = 3,          // no such port
    InvalidArgument = 4,      // a value out of its range
    ConfigError = 5,          // the configuration file is malformed
    SourceError = 6,          // a line source named by the configuration cannot be opened
    AlreadyOffHook = 7,       // Pickup on a port that is already off hook
    InvalidBuffer = 8,        // a text buffer that is not lent to the control
    ModemWithoutCallerId = 9, // a modem port's modem accepts no caller-ID command
};

inline std::int16_t toInt(ResultCode c) {
    return static_cast<std::int16_t>(c);
}

// The fixed description of a code; nothing (empty) for a code the board never answers.
QString describe(ResultCode code);

} // namespace quirofone::board
