/*
 * Scores one decoded answer against what was sent and sums the scores of a family. judge() sets
 * only the fields its Expect case calls for and leaves the others at false or zero, so add() can
 * sum every field without knowing the case.
 */
#include "judge.h"

#include <algorithm>

namespace fidelity {

namespace {

// Each search starts just after the last match, so got must be a subsequence of sent: for sent
// 1223, 13 passes and 31 fails, as no 1 follows the 3.
bool inOrderWithin(const std::string& got, const std::string& sent) {
    std::size_t at = 0;
    for (const char c : got) {
        at = sent.find(c, at);
        if (at == std::string::npos)
            return false;
        ++at;
    }
    return true;
}

} // namespace

Verdict judge(Expect expect, const Content& sent, const Decoded& got) {
    Verdict v;
    switch (expect) {
    case Expect::Caller: {
        auto right = [&](const Caller& c) {
            return c.number == sent.number && (sent.name.empty() || c.name == sent.name);
        };
        const bool allRight = std::all_of(got.callers.begin(), got.callers.end(), right);
        // all_of is true for an empty list, hence the separate emptiness test: a call simply lost
        // is neither exact nor wrong.
        v.exact = !got.callers.empty() && allRight && got.messagesWaiting == 0;
        v.wrong = !allRight || got.messagesWaiting > 0;
        break;
    }
    case Expect::MessageWaiting:
        v.exact = got.messagesWaiting > 0 && got.callers.empty();
        v.wrong = !got.callers.empty();
        break;
    case Expect::Digits:
        v.exact = got.digits == sent.digits;
        v.wrong = !inOrderWithin(got.digits, sent.digits);
        break;
    case Expect::Silence:
        v.wrong = !got.callers.empty() || got.messagesWaiting > 0;
        v.exact = !v.wrong;
        break;
    case Expect::NoDigits:
        v.falseReports = static_cast<int>(got.digits.size());
        break;
    case Expect::NoMessages:
        v.falseReports = static_cast<int>(got.callers.size()) + got.messagesWaiting;
        break;
    }
    return v;
}

void Tally::add(const Verdict& v, const Decoded& got, double audioSeconds) {
    ++total;
    exact += v.exact;
    wrong += v.wrong;
    malformed += static_cast<int>(got.malformed.size());
    falseReports += v.falseReports;
    seconds += audioSeconds;
}

} // namespace fidelity
