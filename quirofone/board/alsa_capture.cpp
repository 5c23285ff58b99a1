/*
 * Opens an ALSA capture PCM without blocking and hands its audio on as interleaved floats.
 * connect() opens, configures and starts it; each pump() then reads chunks of up to a period into
 * raw_, converts them into frames_ and passes them to the callback, within an allowance that grows
 * with the clock. An overrun or a suspend goes to restart(), which leaves the state at Recording
 * unless it fails. After a failure pump() does nothing until connect() starts over.
 */
#include "quirofone/board/alsa_capture.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quirofone::board {

namespace {

constexpr unsigned kPreferredRate = 48000;

// ALSA prints its complaints on stderr; a lost device, tried again every second, would print
// one each time. They are kept, while a call that may fail is made, for the failure's text,
// and dropped otherwise.
QString* alsaSaid = nullptr;

// Each message replaces the one before, so the last one said is kept, cut to 255 bytes.
void onAlsaError(const char*, int, const char*, int, const char* format, ...) {
    if (!alsaSaid)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *alsaSaid = QString::fromLocal8Bit(text);
}

// Keeps what ALSA says during its life.
class AlsaWords {
public:
    // Only one may be alive at a time: the handler writes through a single pointer, and the end of
    // an inner object would silence the outer one.
    AlsaWords() {
        snd_lib_error_set_handler(onAlsaError);
        alsaSaid = &said_;
    }
    ~AlsaWords() { alsaSaid = nullptr; }
    AlsaWords(const AlsaWords&) = delete;
    AlsaWords& operator=(const AlsaWords&) = delete;
    const QString& said() const { return said_; }

private:
    QString said_;
};

// Integer samples as floats, full scale at 1.0.
template <class T> void scaled(const unsigned char* raw, std::span<float> out) {
    // For 16 bits the divisor is 32768, so -32768 becomes -1.0 and 16384 becomes 0.5. For 32 bits
    // the maximum already rounds to 2^31 as a float, and adding 1 leaves it there.
    constexpr float kScale = 1.0f / (static_cast<float>(std::numeric_limits<T>::max()) + 1.0f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        T v;
        std::memcpy(&v, raw + i * sizeof(T), sizeof(T));
        out[i] = static_cast<float>(v) * kScale;
    }
}

} // namespace

AlsaCapture::AlsaCapture(const QString& pcm, std::shared_ptr<Clock> clock)
    : name_(pcm.toUtf8())
    , clock_(std::move(clock)) {}

AlsaCapture::~AlsaCapture() {
    close();
}

void AlsaCapture::close() {
    if (pcm_) {
        AlsaWords quiet;
        snd_pcm_close(pcm_);
    }
    pcm_ = nullptr;
    state_ = State::Closed;
    rate_ = channels_ = 0;
}

// The PCM is not closed here; close() or the next connect() does that.
void AlsaCapture::fail(const QString& why) {
    state_ = State::Failed;
    failure_ = why;
}

void AlsaCapture::fail(int error) {
    fail(QString::fromLocal8Bit(snd_strerror(error)));
}

void AlsaCapture::connect() {
    // Before `words` is made, because close() has an AlsaWords of its own, whose end would stop
    // the keeping of messages.
    close();
    failure_.clear();
    AlsaWords words;
    const int opened =
        snd_pcm_open(&pcm_, name_.constData(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (opened < 0) {
        pcm_ = nullptr;
        // ALSA's own message is preferred to the general text of the error code.
        fail(words.said().isEmpty() ? QString::fromLocal8Bit(snd_strerror(opened)) : words.said());
        return;
    }
    if (!configure())
        return;
    if (const int started = snd_pcm_start(pcm_); started < 0) {
        fail(started);
        return;
    }
    // The allowance starts at a full buffer, so the first reads are not held back by the clock.
    allowed_ = static_cast<double>(bufferFrames_);
    allowedAtMs_ = clock_->nowMs();
    state_ = State::Recording;
}

bool AlsaCapture::configure() {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm_, hw);
    if (err >= 0)
        err = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err < 0) {
        fail(err);
        return false;
    }
    // The line's resampler does better than ALSA's: the PCM's own rate is taken.
    snd_pcm_hw_params_set_rate_resample(pcm_, hw, 0);
    struct Choice {
        snd_pcm_format_t alsa;
        Format format;
        std::size_t bytes;
    };
    // 16 bits hold more than a telephone line carries, and every card has them; a PCM that
    // must convert (plug) reads its slave by mmap, which the file plugin plays no file into.
    static constexpr Choice kFormats[] = {{SND_PCM_FORMAT_S16, Format::S16, 2},
                                          {SND_PCM_FORMAT_S32, Format::S32, 4},
                                          {SND_PCM_FORMAT_FLOAT, Format::Float, sizeof(float)}};
    const auto format = std::find_if(std::begin(kFormats), std::end(kFormats), [&](auto& f) {
        return snd_pcm_hw_params_test_format(pcm_, hw, f.alsa) == 0;
    });
    if (format == std::end(kFormats)) {
        fail(QStringLiteral("nenhum formato de amostra aceito (16 ou 32 bits, ou float)"));
        return false;
    }
    // Wishes only: the "near" calls below overwrite them with what the PCM accepts. Each step runs
    // only if those before it succeeded, so `err` keeps the first failure.
    unsigned channels = 1;
    unsigned rate = kPreferredRate;
    unsigned periodUs = kPeriodMs * 1000;
    unsigned bufferUs = kBufferMs * 1000;
    err = snd_pcm_hw_params_set_format(pcm_, hw, format->alsa);
    if (err >= 0)
        err = snd_pcm_hw_params_set_channels_near(pcm_, hw, &channels);
    if (err >= 0)
        err = snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, nullptr);
    if (err >= 0)
        err = snd_pcm_hw_params_set_period_time_near(pcm_, hw, &periodUs, nullptr);
    if (err >= 0)
        err = snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &bufferUs, nullptr);
    if (err >= 0)
        err = snd_pcm_hw_params(pcm_, hw);
    snd_pcm_uframes_t period = 0, buffer = 0;
    if (err >= 0)
        err = snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    if (err >= 0)
        err = snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    if (err < 0) {
        fail(err);
        return false;
    }
    format_ = format->format;
    rate_ = static_cast<int>(rate);
    channels_ = static_cast<int>(channels);
    bufferFrames_ = buffer;
    // At least one frame, so that pump() never asks for an empty read. A 20 ms period at 48000 Hz
    // is 960 frames, which in 16-bit stereo takes 3840 bytes of raw_ and 1920 floats of frames_.
    const std::size_t chunk = std::max<snd_pcm_uframes_t>(period, 1);
    raw_.resize(chunk * channels * format->bytes);
    frames_.resize(chunk * channels);
    return true;
}

AlsaCapture::State AlsaCapture::connectAndWait(int) {
    connect();
    return state_;
}

void AlsaCapture::toFloat(std::size_t frames) {
    const std::size_t n = frames * static_cast<std::size_t>(channels_);
    switch (format_) {
    case Format::Float:
        std::memcpy(frames_.data(), raw_.data(), n * sizeof(float));
        break;
    case Format::S32:
        scaled<std::int32_t>(raw_.data(), std::span(frames_).first(n));
        break;
    case Format::S16:
        scaled<std::int16_t>(raw_.data(), std::span(frames_).first(n));
        break;
    }
}

void AlsaCapture::restart(int error) {
    if (error == -ESTRPIPE) {
        // snd_pcm_recover() would sleep until the device resumes: it is asked again at the
        // next block instead.
        const int resumed = snd_pcm_resume(pcm_);
        // On -EAGAIN the device is still suspended and the state stays Recording, so the next
        // pump() comes back here. Any other error means it cannot resume, and it is prepared
        // afresh below.
        if (resumed == 0 || resumed == -EAGAIN)
            return;
    } else if (const int err = snd_pcm_recover(pcm_, error, 1); err < 0) {
        fail(err);
        return;
    }
    // A recovered overrun leaves the PCM prepared but not running, so it must be started;
    // preparing is needed only when that has not been done.
    int err = snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED ? 0 : snd_pcm_prepare(pcm_);
    if (err >= 0)
        err = snd_pcm_start(pcm_);
    if (err < 0)
        fail(err);
}

void AlsaCapture::pump(const std::function<void(std::span<const float>)>& frames) {
    if (state_ != State::Recording)
        return;
    const std::int64_t now = clock_->nowMs();
    // Milliseconds times rate times 1002 over 1e6 gives frames with the lead included: 20 ms at
    // 48000 Hz adds 961.92. The cap at one buffer keeps a long pause from building up a larger
    // allowance.
    allowed_ = std::min(static_cast<double>(bufferFrames_),
                        allowed_ + static_cast<double>(now - allowedAtMs_) * rate_ *
                                       (1000 + kLeadPerMille) / 1e6);
    allowedAtMs_ = now;
    const std::size_t chunk = frames_.size() / static_cast<std::size_t>(channels_);
    while (allowed_ >= 1.0) {
        // With 961.92 allowed and a chunk of 960, full reads take 960 and then 1; the remaining
        // 0.92 carries over to the next call.
        const auto want = std::min(chunk, static_cast<std::size_t>(allowed_));
        AlsaWords quiet;
        const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, raw_.data(), want);
        // Nothing is captured yet; the allowance is kept for the next call.
        if (got == -EAGAIN)
            return;
        if (got == -EPIPE || got == -ESTRPIPE) {
            // Not the device's loss: the audio overwritten, or missed while suspended, is
            // gone, and the PCM goes on.
            restart(static_cast<int>(got));
            return;
        }
        if (got < 0) {
            fail(static_cast<int>(got));
            return;
        }
        if (got == 0)
            return;
        toFloat(static_cast<std::size_t>(got));
        // The span views frames_, which the next read overwrites, so the callback must copy what
        // it wants to keep.
        frames(std::span<const float>(frames_).first(static_cast<std::size_t>(got) *
                                                     static_cast<std::size_t>(channels_)));
        allowed_ -= static_cast<double>(got);
        // A short read means the PCM has no more for now, so the rest waits for the next call.
        if (static_cast<std::size_t>(got) < want)
            return;
    }
}

} // namespace quirofone::board
