#include "quirofone/dsp/caller_id.h"

namespace quirofone::dsp {

const char* toString(CallerIdSignalling s) {
    switch (s) {
    case CallerIdSignalling::Dtmf:
        return "dtmf";
    case CallerIdSignalling::Mf:
        return "mf";
    case CallerIdSignalling::FskBell202:
        return "bell202";
    case CallerIdSignalling::FskV23:
        return "v23";
    }
    return "?";
}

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
    return "?";
}

const char* toString(FskMessageFormat f) {
    switch (f) {
    case FskMessageFormat::None:
        return "none";
    case FskMessageFormat::Sdmf:
        return "sdmf";
    case FskMessageFormat::Mdmf:
        return "mdmf";
    }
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
