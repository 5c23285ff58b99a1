#pragma once

#include "quirofone/board/audio_capture.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

struct pa_mainloop;
struct pa_context;
struct pa_stream;

namespace quirofone::board {

// Live capture from a PulseAudio or PipeWire (pipewire-pulse) source through libpulse's
// asynchronous API, on a main loop of its own that is only ever iterated without waiting, from
// the thread that owns it: libpulse starts no thread.
class PulseCapture final : public AudioCapture {
public:
    // `source`: a source's name; "default": the server's default source, followed when it
    // changes. A named source is never swapped for another when it goes.
    explicit PulseCapture(const QString& source);
    ~PulseCapture() override;
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    void connect() override;
    State connectAndWait(int timeoutMs) override;
    void close() override;
    // Dispatches what the server sent, without waiting, and hands on each fragment it recorded.
    void pump(const std::function<void(std::span<const float>)>& frames) override;

    State state() const override { return state_; }
    QString failure() const override { return failure_; }
    int rate() const override { return rate_; }
    int channels() const override { return channels_; }
    // A server answered since the last connect(): a failure is then the server's, not its
    // absence.
    bool reachedServer() const { return reachedServer_; }

private:
    void dispatch(int timeoutMs);
    void update();
    void fail(const QString& why);

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    QByteArray device_;
    State state_ = State::Closed;
    bool reachedServer_ = false;
    QString failure_;
    int rate_ = 0;
    int channels_ = 0;
};

} // namespace quirofone::board
