#pragma once

#include <QString>

namespace quirofone::board {

// Something a monitoring port reports, on its way to the control's events.
struct BoardEvent {
    enum class Kind {
        Ring,        // a ring burst began
        CallerId,    // text: the caller's number; name: the caller's name, " " for none
        Digit,       // value: the digit's character code
        Silence,     // value: 1 the line went quiet, 0 it is no longer quiet
        AfterPickup, // the port answered (Pickup's delay is over)
        LineOff,     // the far end hung up while the port was off hook, or the line's device
                     // went away
        LineReady,   // the line's device is back after it went away
    };
    Kind kind = Kind::Ring;
    int port = 0;
    int value = 0;
    QString text;
    QString name;
};

} // namespace quirofone::board
