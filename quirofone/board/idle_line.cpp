#include "quirofone/board/idle_line.h"

#include <algorithm>

namespace quirofone::board {

std::size_t IdleLine::read(std::span<std::int16_t> out, LineState& state) {
    state = LineState{};
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return out.size();
}

} // namespace quirofone::board
