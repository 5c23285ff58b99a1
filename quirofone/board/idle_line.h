#pragma once

#include "quirofone/board/line_source.h"
#include "quirofone/board/source_type.h"

namespace quirofone::board {

// A line with nothing on it: no calls, no audio.
class IdleLine final : public LineSource {
public:
    // `source=idle`: no keys.
    static const SourceType& type();

    std::size_t read(std::span<std::int16_t> out, LineState& state) override;
    void setOffHook(bool) override {}
};

} // namespace quirofone::board
