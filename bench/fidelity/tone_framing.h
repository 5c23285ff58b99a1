#pragma once

// Caller IDs read from a bare digit stream, for the peers that only report digits: what an
// application built on them would do, so that they can be judged on the same cases.
//
// A<number>C, A<number># and D<number>C give the number; B<code>C and D<code># an absent
// number. There is no check of the cadence: such an application cannot see it.

#include "decoder.h"

#include <string_view>
#include <vector>

namespace fidelity {

std::vector<Caller> callersFromDigits(std::string_view digits);

} // namespace fidelity
