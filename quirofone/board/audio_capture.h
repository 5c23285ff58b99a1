#pragma once

#include "quirofone/board/clock.h"

#include <QString>

#include <functional>
#include <memory>
#include <span>

namespace quirofone::board {

// A live capture from a sound device, as the audio source drives it: started, pumped at each
// block without waiting, and closed when it fails. It keeps the device's own rate and channel
// count; the caller mixes and resamples. Nothing here blocks, except connectAndWait(), which
// the board's start waits on.
class AudioCapture {
public:
    enum class State { Closed, Connecting, Recording, Failed };

    virtual ~AudioCapture() = default;

    // Starts capturing, asynchronously where the device allows.
    virtual void connect() = 0;
    // connect(), then waits up to `timeoutMs` until it records or fails.
    virtual State connectAndWait(int timeoutMs) = 0;
    virtual void close() = 0;
    // Takes what the device has, without waiting, and hands it to `frames`, interleaved, full
    // scale at 1.0, in as many pieces as it comes in.
    virtual void pump(const std::function<void(std::span<const float>)>& frames) = 0;

    virtual State state() const = 0;
    // Why it failed, in the device's or the server's words.
    virtual QString failure() const = 0;
    virtual int rate() const = 0;
    virtual int channels() const = 0;
};

// Which capture a `device=` names. An ALSA PCM is `alsa:NAME`, or a name only ALSA uses: one
// with a colon (hw:1,0, plughw:CARD=USB,DEV=0) or sysdefault. `default` is the sound server's
// default source, or ALSA's default PCM where no server answers. Anything else is a source of
// the sound server.
struct CaptureChoice {
    enum class Backend { SoundServer, Alsa, SoundServerElseAlsa };
    Backend backend = Backend::SoundServer;
    QString name; // the source's or the PCM's name, as the backend takes it
};
CaptureChoice chooseCapture(const QString& device);

std::unique_ptr<AudioCapture> makeAudioCapture(const QString& device, std::shared_ptr<Clock> clock);

} // namespace quirofone::board
