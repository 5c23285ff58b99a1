/*
 * Turns a sound device's audio into line samples that read() hands out with a ring state. Each
 * read() first pumps the capture; its frames pass through take(), which mixes, amplifies and
 * resamples them, and queue(), which looks for ring bursts and stores the samples in a bounded
 * ring. Ring changes and stored samples share one count, so a change takes effect at the sample
 * where it was found. When the device goes away, lose() empties the ring and pump() reconnects
 * later; started() must then set the resampler up again before new audio is stored.
 */
#include "quirofone/board/audio_source.h"

#include "quirofone/board/source_keys.h"

#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <cmath>

namespace quirofone::board {

namespace {

// At 8 kHz these come to 1600 and 16000 samples.
constexpr std::size_t kTarget = dsp::samplesFromMs(AudioSource::kTargetMs);
constexpr std::size_t kCapacity = dsp::samplesFromMs(AudioSource::kCapacityMs);
// Frames mixed and resampled at a time.
constexpr std::size_t kChunkFrames = 1024;
// How hard the ratio is pulled towards kTarget waiting, and how far at most: a few parts in a
// thousand move no tone or bit rate out of what the detectors accept.
constexpr double kPull = 0.01;
// Reached when the smoothed level is half of kTarget away: 2400 samples waiting give -0.01 * 800 /
// 1600 = -0.005.
constexpr double kMaxCorrection = 0.005;

} // namespace

const SourceType& AudioSource::type() {
    using S = AudioSettings;
    static const SourceDefinition<S> type({
        "audio",
        "live line audio from a sound device (a line coupler's audio output, a softphone, a "
        "recorder), captured from a PulseAudio or PipeWire source, or from an ALSA PCM, and "
        "resampled to 8 kHz as it comes; the window's settings apply as on any line",
        {
            keys::text<S>("device", &S::device, &S::deviceLine,
                          "default, a PulseAudio or PipeWire source (pactl list short sources), "
                          "or an ALSA PCM: alsa:NAME for any PCM (arecord -L lists them), or a "
                          "name with a colon (hw:1,0, plughw:CARD=USB,DEV=0) or sysdefault",
                          "the input device; default is the sound server's default input, or "
                          "ALSA's default PCM where no sound server answers; an ALSA PCM is "
                          "opened by the board itself, with no server between"),
            keys::number<S>("gain", &S::gainDb, -40, 40, "dB added before detection"),
            keys::choice<S, bool>("rings", &S::rings, {{"audio", true}, {"none", false}},
                                  "audio: a ring for each burst of at least 400 ms at -3 dBm0 "
                                  "or more (after the gain), a level caller ID never reaches; "
                                  "none: no rings"),
        },
        [](const S& s, const StartContext& context) {
            return std::make_unique<AudioSource>(s, context.clock);
        },
    });
    return type;
}

// capture_ is built from settings_ and clock_, so both must stay declared before it. The gain
// becomes an amplitude factor: 20 dB multiplies the samples by 10.
AudioSource::AudioSource(AudioSettings settings, std::shared_ptr<Clock> clock)
    : settings_(std::move(settings))
    , clock_(std::move(clock))
    , gain_(static_cast<float>(std::pow(10.0, settings_.gainDb / 20.0)))
    , capture_(makeAudioCapture(settings_.device, clock_))
    , mono_(kChunkFrames)
    , line_(kChunkFrames)
    , fifo_(kCapacity) {}

std::optional<SourceError> AudioSource::open() {
    // started() needs the device's rate, so it runs only once the capture records.
    if (capture_->connectAndWait(kOpenMs) != AudioCapture::State::Recording || !started()) {
        const QString why = capture_->failure().isEmpty()
                                ? QString::fromStdString(resampler_.error())
                                : capture_->failure();
        capture_->close();
        return SourceError{ResultCode::SourceError, settings_.deviceLine,
                           QStringLiteral("não foi possível capturar o áudio de '%1': %2")
                               .arg(settings_.device, why)};
    }
    return std::nullopt;
}

// Resets what belongs to one opening of the device. open() calls it, and after a loss take() or
// pump() does. A rate the resampler refuses returns false before anything is reset, so a lost line
// stays lost. At 48 kHz, line_ gets 1024 * 8000 / 48000 + 64 = 234 samples.
bool AudioSource::started() {
    if (!resampler_.setInputRate(capture_->rate()))
        return false;
    // Room for the longest a chunk of the device's frames can come out as.
    line_.resize(kChunkFrames * dsp::kSampleRate / static_cast<std::size_t>(capture_->rate()) + 64);
    head_ = size_ = 0;
    queued_ = 0;
    ringChanges_.clear();
    ringing_ = false;
    ringBursts_.reset();
    primed_ = false;
    // Starting at the target makes the first correction zero; starting at 0 would pull the ratio
    // to its limit at once.
    fill_ = static_cast<double>(kTarget);
    lost_ = false;
    return true;
}

// Runs again after each failed retry: only the first call reports, but every call sets the next
// retry time. Unread audio is dropped, so read() returns 0 from here on.
void AudioSource::lose() {
    if (!lost_) {
        const QString why = capture_->failure();
        reports_.push(LineReport{
            LineReport::Kind::Lost,
            {},
            QStringLiteral("dispositivo de áudio '%1' perdido%2; nova tentativa a cada segundo")
                .arg(settings_.device,
                     why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why))});
    }
    lost_ = true;
    capture_->close();
    size_ = 0;
    ringChanges_.clear();
    ringing_ = false;
    retryAtMs_ = clock_->nowMs() + kRetryMs;
}

void AudioSource::pump() {
    const std::int64_t now = clock_->nowMs();
    // Several reads at the same clock time drain the device only once.
    if (now == pumpedAtMs_)
        return;
    pumpedAtMs_ = now;
    // Only a closed capture waits for the retry time; one that is still connecting goes on being
    // pumped.
    if (lost_ && capture_->state() == AudioCapture::State::Closed) {
        if (now < retryAtMs_)
            return;
        capture_->connect();
    }
    // take() may clear lost_ during this call, so the state check below does not report the same
    // return twice.
    capture_->pump([this](std::span<const float> frames) { take(frames); });
    switch (capture_->state()) {
    case AudioCapture::State::Recording:
        // Back, but its first audio has not come yet.
        if (lost_ && started())
            restored();
        break;
    case AudioCapture::State::Failed:
    case AudioCapture::State::Closed:
        lose();
        break;
    case AudioCapture::State::Connecting:
        break;
    }
}

// Follows a successful started(), which has cleared lost_; that keeps it to one report per return.
void AudioSource::restored() {
    reports_.push(LineReport{
        LineReport::Kind::Restored,
        {},
        QStringLiteral("dispositivo de áudio '%1' gravando de novo").arg(settings_.device)});
}

void AudioSource::take(std::span<const float> frames) {
    // The first frames after a loss. The device may have come back at another rate, so the
    // resampler is set up before they are used; if it refuses the rate, they are dropped.
    if (lost_) {
        if (!started())
            return;
        restored();
    }
    // Negative when too much is waiting, positive when too little: a smoothed level of 2000 gives
    // -0.01 * 400 / 1600 = -0.0025.
    const double correction =
        std::clamp(-kPull * (fill_ - static_cast<double>(kTarget)) / static_cast<double>(kTarget),
                   -kMaxCorrection, kMaxCorrection);
    resampler_.setCorrection(correction);
    const auto channels = static_cast<std::size_t>(capture_->channels());
    // Counts whole frames, not samples: 2500 stereo frames go through as 1024, 1024 and 452.
    for (std::size_t at = 0; at < frames.size() / channels; at += kChunkFrames) {
        const std::size_t n = std::min(kChunkFrames, frames.size() / channels - at);
        const auto mono = std::span(mono_).first(n);
        audio::mixDown(frames.subspan(at * channels, n * channels), channels, mono);
        for (float& v : mono)
            v *= gain_;
        for (std::size_t used = 0; used < n;) {
            const auto step = resampler_.process(mono.subspan(used), line_);
            // A step that neither takes nor makes anything would repeat forever.
            if (step.used == 0 && step.made == 0)
                break;
            used += step.used;
            queue(std::span(line_).first(step.made));
        }
    }
}

void AudioSource::queue(std::span<const std::int16_t> samples) {
    ringBursts_.feed(samples);
    // c.sample and queued_ count from the same point, because started() resets the detector and
    // the count together. Off hook is judged when the audio is queued, not when it is read; the
    // change is still stored, as not ringing.
    for (dsp::RingBurstDetector::Change c; ringBursts_.poll(c);)
        ringChanges_.emplace_back(c.sample, c.ringing && !offHook_);
    for (const std::int16_t s : samples) {
        if (size_ == kCapacity) {
            // Nobody has read for a while: the oldest audio goes, and what rang in it is
            // remembered.
            head_ = (head_ + 1) % kCapacity;
            --size_;
        }
        fifo_[(head_ + size_) % kCapacity] = s;
        ++size_;
    }
    queued_ += samples.size();
}

// May return fewer samples than asked for, and 0, with `state` untouched, while the device is
// lost, the ring is empty or the first kTarget samples are still gathering. Once primed, a ring
// that runs dry resumes with the next samples, without gathering again.
std::size_t AudioSource::read(std::span<std::int16_t> out, LineState& state) {
    pump();
    fill_ += 0.02 * (static_cast<double>(size_) - fill_);
    if (lost_ || size_ == 0 || (!primed_ && size_ < kTarget))
        return 0;
    primed_ = true;
    // The count of the oldest unread sample. With 5000 queued and 1600 waiting it is 3400: changes
    // up to 3400 apply now, and one at 3500 limits this read to 100 samples, so that a block never
    // mixes two ring states.
    const std::uint64_t at = queued_ - size_;
    while (!ringChanges_.empty() && ringChanges_.front().first <= at) {
        ringing_ = ringChanges_.front().second;
        ringChanges_.pop_front();
    }
    std::size_t n = std::min(out.size(), size_);
    if (!ringChanges_.empty())
        n = std::min<std::size_t>(n, ringChanges_.front().first - at);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = fifo_[(head_ + i) % kCapacity];
    head_ = (head_ + n) % kCapacity;
    size_ -= n;
    state = LineState{ringing_ && settings_.rings, false};
    return n;
}

bool AudioSource::poll(LineReport& report) {
    return reports_.poll(report);
}

} // namespace quirofone::board
