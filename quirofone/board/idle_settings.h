#pragma once

#include <QString>

#include "quirofone/dsp/signalling.h"

namespace quirofone::board {

// What a port does while it monitors the line (IdleSettings, in its argument order after the
// port). The window sends true, 2, 1000, true, true, tone type, 1000, 20, "@".
struct IdleSettings {
    bool reportRings = true;        // 2: raise OnRingDetected for each ring
    int minNumberDigits = 2;        // 3: caller IDs with a shorter number are taken as noise
    int interDigitTimeoutMs = 1000; // 4: a tone caller ID whose next digit takes longer is dropped
    bool reportDigits = true;       // 5: raise OnDigitDetected for each digit heard
    bool reportCallerId = true;     // 6: raise OnCallerID
    dsp::Signalling toneType = dsp::Signalling::Dtmf; // 7: 0 DTMF, 1 MFP
    int silenceOnMs = 1000; // 8: quiet this long raises OnSilenceDetected(1)
    int silenceOffMs = 20;  // 9: sound this long after it raises OnSilenceDetected(0)
    // 10: the number reported for a caller ID whose number is withheld or unavailable; empty:
    // such caller IDs are not reported.
    QString withheldNumber = QStringLiteral("@");

    // Accepted ranges: digits 0..20, inter-digit 100..10000 ms, silence 10..60000 ms and
    // 10..10000 ms, tone type 0 or 1, text up to 20 characters.
    bool valid() const;
};

} // namespace quirofone::board
