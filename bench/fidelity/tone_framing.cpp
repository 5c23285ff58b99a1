/*
 * Scans the digits once from left to right, taking each start letter with the digits after it and
 * adding a caller when a closing symbol follows at least one digit.
 */
#include "tone_framing.h"

namespace fidelity {

std::vector<Caller> callersFromDigits(std::string_view digits) {
    std::vector<Caller> out;
    std::size_t i = 0;
    while (i < digits.size()) {
        const char start = digits[i];
        if (start != 'A' && start != 'B' && start != 'D') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < digits.size() && digits[j] >= '0' && digits[j] <= '9')
            ++j;
        // The digits ran out before a closing symbol, so the unfinished number is dropped.
        if (j == digits.size())
            break;
        const char end = digits[j];
        const bool closed = end == 'C' || end == '#';
        if (closed && j > i + 1) {
            // B and D with '#' carry a reason, not a number.
            const bool absent = start == 'B' || (start == 'D' && end == '#');
            out.push_back(
                {absent ? std::string() : std::string(digits.substr(i + 1, j - i - 1)), {}});
        }
        // A symbol that does not close the frame is looked at again, as it may start the next one:
        // A12A345C gives only 345.
        i = closed ? j + 1 : j;
    }
    return out;
}

} // namespace fidelity
