#pragma once

#include "quirofone/board/audio_capture.h"
#include "quirofone/board/clock.h"
#include "quirofone/board/line_source.h"
#include "quirofone/board/source_type.h"

#include "quirofone/audio/line_resampler.h"
#include "quirofone/dsp/ring_burst_detector.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace quirofone::board {

struct AudioSettings {
    QString device = QStringLiteral("default");
    int deviceLine = 0; // where the configuration names it, for start errors
    double gainDb = 0.0;
    bool rings = true; // rings found in the audio; false: none reported
};

// Live line audio from a sound device (a line coupler's audio output, a softphone, a recorder),
// captured from a PulseAudio or PipeWire source or an ALSA PCM (chooseCapture()), mixed down,
// resampled to 8 kHz with the recordings' resampler, and fed to the port as a recording is, at the
// device's pace. The board's clock and the device's drift apart a little: the resampler's ratio is
// corrected by how far the samples waiting are from kTargetMs, so that neither side runs out nor
// piles up. Rings are bursts found in the audio (dsp::RingBurstDetector), except while off hook. A
// device that goes away is reported lost, no audio is made up for it, and it is tried again every
// kRetryMs until it records again; the loss and the return are each reported once.
class AudioSource final : public LineSource {
public:
    static constexpr std::int64_t kOpenMs = 3000; // the start waits this long for the device
    static constexpr std::int64_t kRetryMs = 1000;
    static constexpr int kTargetMs = 200;    // audio held back against the device's jitter
    static constexpr int kCapacityMs = 2000; // older audio is dropped beyond this

    // `source=audio`: its keys, and how its section becomes a live line.
    static const SourceType& type();

    AudioSource(AudioSettings settings, std::shared_ptr<Clock> clock);

    std::optional<SourceError> open() override;
    std::size_t read(std::span<std::int16_t> out, LineState& state) override;
    // A coupler only listens; off hook, nothing is taken for a ring.
    void setOffHook(bool offHook) override { offHook_ = offHook; }
    bool poll(LineReport& report) override;

private:
    void pump();
    void take(std::span<const float> frames);
    void queue(std::span<const std::int16_t> samples);
    void lose();
    void restored();
    bool started();

    AudioSettings settings_;
    std::shared_ptr<Clock> clock_;
    float gain_ = 1.0f;
    std::unique_ptr<AudioCapture> capture_;
    audio::LineResampler resampler_;
    dsp::RingBurstDetector ringBursts_;
    std::vector<float> mono_;
    std::vector<std::int16_t> line_;
    // The line audio not yet read, in a ring, and where the ring state changes within it, by
    // the count of samples queued since the device was opened.
    std::vector<std::int16_t> fifo_;
    std::size_t head_ = 0, size_ = 0;
    std::uint64_t queued_ = 0;
    std::deque<std::pair<std::uint64_t, bool>> ringChanges_;
    bool ringing_ = false;
    bool primed_ = false; // kTargetMs had gathered once since the device opened
    double fill_ = 0.0;   // samples waiting, smoothed
    bool lost_ = false;
    std::int64_t retryAtMs_ = 0;
    std::int64_t pumpedAtMs_ = -1;
    LineReportQueue reports_;
    bool offHook_ = false;
};

} // namespace quirofone::board
