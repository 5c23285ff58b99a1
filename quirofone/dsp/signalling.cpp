/*
 * Gives each signalling and message format a fixed lower-case name, as a string literal the caller
 * must not free.
 */
#include "quirofone/dsp/signalling.h"

namespace quirofone::dsp {

const char* toString(Signalling s) {
    switch (s) {
    case Signalling::Dtmf:
        return "dtmf";
    case Signalling::Mf:
        return "mf";
    case Signalling::Bell202:
        return "bell202";
    case Signalling::V23:
        return "v23";
    case Signalling::Ntt:
        return "ntt";
    }
    // Reached only by a value that matches no enumerator, such as one cast from an int.
    return "?";
}

const char* toString(MessageFormat f) {
    switch (f) {
    case MessageFormat::None:
        return "none";
    case MessageFormat::Sdmf:
        return "sdmf";
    case MessageFormat::Mdmf:
        return "mdmf";
    }
    return "?";
}

} // namespace quirofone::dsp
