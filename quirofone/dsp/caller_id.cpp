/*
 * Gives each absence reason and message error a fixed lower-case word, with hyphens between parts;
 * the strings are literals, so callers never free them.
 */
#include "quirofone/dsp/caller_id.h"

namespace quirofone::dsp {

const char* toString(AbsenceReason r) {
    switch (r) {
    case AbsenceReason::None:
        return "none";
    case AbsenceReason::Unavailable:
        return "unavailable";
    case AbsenceReason::Private:
        return "private";
    case AbsenceReason::International:
        return "international";
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers can warn
    // when a new enumerator has no case.
    return "?";
}

const char* toString(MessageError e) {
    switch (e) {
    case MessageError::None:
        return "none";
    case MessageError::BadChecksum:
        return "bad-checksum";
    case MessageError::BadLength:
        return "bad-length";
    case MessageError::Truncated:
        return "truncated";
    case MessageError::UnknownParameter:
        return "unknown-parameter";
    case MessageError::BadValue:
        return "bad-value";
    case MessageError::UnknownType:
        return "unknown-type";
    }
    return "?";
}

} // namespace quirofone::dsp
