/*
 * Provides a source without settings whose line delivers full buffers of silence and a default
 * state.
 */
#include "quirofone/board/idle_line.h"

#include <algorithm>

namespace quirofone::board {

namespace {
struct NoSettings {};
} // namespace

const SourceType& IdleLine::type() {
    static const SourceDefinition<NoSettings> type({
        "idle",
        "a line with nothing on it: no calls, no audio",
        {},
        [](const NoSettings&, const StartContext&) { return std::make_unique<IdleLine>(); },
    });
    return type;
}

// Overwrites both outputs on each call, so no earlier samples or state remain in them.
std::size_t IdleLine::read(std::span<std::int16_t> out, LineState& state) {
    state = LineState{};
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return out.size();
}

} // namespace quirofone::board
