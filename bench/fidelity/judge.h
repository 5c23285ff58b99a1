#pragma once

// What a decoder's answer to one case is worth, and the tally of a family.
//
// A wrong report is worse than none. For a caller: a caller reported whose number (or name,
// where one was sent) is not the one sent, or a message waiting reported. For message waiting:
// any caller reported. For digits: a digit reported that was not sent, or out of its order
// (digits only lost are not exact, but not wrong). For a signal that must stay silent: any
// caller or message waiting. Talk-off counts every digit, or every message, as false.

#include "decoder.h"
#include "family.h"

namespace fidelity {

struct Verdict {
    bool exact = false;
    bool wrong = false;
    int falseReports = 0; // talk-off
};

Verdict judge(Expect expect, const Content& sent, const Decoded& got);

struct Tally {
    bool applicable = true;
    int total = 0;
    int exact = 0;
    int wrong = 0;
    int malformed = 0;
    int falseReports = 0;
    double seconds = 0; // audio listened to
    void add(const Verdict& v, const Decoded& got, double audioSeconds);
};

} // namespace fidelity
