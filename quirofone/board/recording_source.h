#pragma once

#include "quirofone/board/line_source.h"
#include "quirofone/board/source_type.h"

#include "quirofone/audio/line_audio_reader.h"
#include "quirofone/dsp/ring_cadence.h"

#include <cstdint>

namespace quirofone::board {

struct RecordingSettings {
    QString file;     // absolute
    int fileLine = 0; // where the configuration names it, for open errors
    bool loop = false;
    // Ring cadence, counted from ringStartS into each pass of the recording; no rings at 0.
    int rings = 0;
    double ringStartS = 0.0;
    int ringOnMs = 1000;
    int ringOffMs = 4000;
};

// A sound file played into a port in real time: read, mixed down to mono and resampled to the
// line rate block by block as it plays, so that neither the start nor memory depends on its
// length. Rings follow the configured cadence within each pass; after the end the line is
// quiet, unless the recording loops.
class RecordingSource final : public LineSource {
public:
    // `source=recording`: its keys, and how its section becomes a recording.
    static const SourceType& type();

    explicit RecordingSource(RecordingSettings settings);

    // Opens the file and reads its first block.
    std::optional<SourceError> open() override;
    std::size_t read(std::span<std::int16_t> out, LineState& state) override;
    void setOffHook(bool offHook) override { offHook_ = offHook; }

private:
    QString fault() const;

    RecordingSettings settings_;
    dsp::RingCadence rings_; // within each pass
    audio::LineAudioReader audio_;
    std::uint64_t position_ = 0; // within the current pass
    bool ended_ = false;         // the pass has played to its end and does not loop
    bool offHook_ = false;
};

} // namespace quirofone::board
