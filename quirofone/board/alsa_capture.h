#pragma once

#include "quirofone/board/audio_capture.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct _snd_pcm snd_pcm_t;

namespace quirofone::board {

// Live capture from an ALSA PCM where no sound server stands between (hw:1,0, plughw:…,
// sysdefault, a PCM of the user's configuration), opened non-blocking and read at each block,
// never waited on. The PCM's own rate (the nearest to 48 kHz it has without resampling) and
// channel count are kept. An overrun, after the board was held up, is recovered where it
// happens and loses only the audio it overwrote; a PCM that goes away (unplugged) fails.
//
// Some PCMs have no clock of their own (the null and file plugins hand over all they hold at
// once): what is read is bounded by the board's clock, at the PCM's rate and kLeadPerMille
// over, so that such a PCM plays in real time. A device with a clock of its own never reaches
// that bound.
class AlsaCapture final : public AudioCapture {
public:
    static constexpr int kBufferMs = 500; // how long the board may be held up without a loss
    static constexpr int kPeriodMs = 20;
    static constexpr int kLeadPerMille = 2;

    AlsaCapture(const QString& pcm, std::shared_ptr<Clock> clock);
    ~AlsaCapture() override;
    AlsaCapture(const AlsaCapture&) = delete;
    AlsaCapture& operator=(const AlsaCapture&) = delete;

    void connect() override;
    // Opening an ALSA PCM does not wait: this is connect().
    State connectAndWait(int timeoutMs) override;
    void close() override;
    void pump(const std::function<void(std::span<const float>)>& frames) override;

    State state() const override { return state_; }
    QString failure() const override { return failure_; }
    int rate() const override { return rate_; }
    int channels() const override { return channels_; }

private:
    enum class Format { Float, S32, S16 };

    bool configure();
    void fail(const QString& why);
    void fail(int error);
    // Starts the PCM again after an overrun or a suspend.
    void restart(int error);
    void toFloat(std::size_t frames);

    QByteArray name_;
    std::shared_ptr<Clock> clock_;
    snd_pcm_t* pcm_ = nullptr;
    State state_ = State::Closed;
    QString failure_;
    int rate_ = 0;
    int channels_ = 0;
    Format format_ = Format::Float;
    std::size_t bufferFrames_ = 0;
    // Frames the board's clock allows to be read, and when it last allowed more.
    double allowed_ = 0.0;
    std::int64_t allowedAtMs_ = 0;
    std::vector<unsigned char> raw_;
    std::vector<float> frames_;
};

} // namespace quirofone::board
