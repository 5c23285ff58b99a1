/*
 * Checks monitoring settings against inclusive limits: a silenceOnMs of 10 or 60000 passes and 9
 * fails, while an empty withheldNumber is accepted.
 */
#include "quirofone/board/idle_settings.h"

namespace quirofone::board {

bool IdleSettings::valid() const {
    return minNumberDigits >= 0 && minNumberDigits <= 20 && interDigitTimeoutMs >= 100 &&
           interDigitTimeoutMs <= 10000 && silenceOnMs >= 10 && silenceOnMs <= 60000 &&
           silenceOffMs >= 10 && silenceOffMs <= 10000 &&
           (toneType == dsp::Signalling::Dtmf || toneType == dsp::Signalling::Mf) &&
           withheldNumber.size() <= 20;
}

} // namespace quirofone::board
