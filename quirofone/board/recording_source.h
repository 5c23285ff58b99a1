#pragma once

#include "quirofone/board/board_config.h"
#include "quirofone/board/line_source.h"

#include "quirofone/dsp/ring_cadence.h"

#include <cstdint>
#include <vector>

namespace quirofone::board {

// A sound file played into a port in real time: read whole when the board starts, mixed down
// to mono and resampled to 8 kHz. Rings follow the configured cadence within each pass; after
// the end the line is quiet, unless the recording loops.
class RecordingSource final : public LineSource {
public:
    explicit RecordingSource(RecordingSettings settings);

    QString open() override;
    std::size_t read(std::span<std::int16_t> out, LineState& state) override;
    void setOffHook(bool offHook) override { offHook_ = offHook; }

    const std::vector<std::int16_t>& samples() const { return samples_; }

private:
    RecordingSettings settings_;
    dsp::RingCadence rings_; // within each pass
    std::vector<std::int16_t> samples_;
    std::uint64_t position_ = 0; // within the current pass
    bool offHook_ = false;
};

} // namespace quirofone::board
