#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <span>

struct pa_mainloop;
struct pa_context;
struct pa_stream;

namespace quirofone::board {

// Live capture from a PulseAudio or PipeWire (pipewire-pulse) source through libpulse's
// asynchronous API, on a main loop of its own that is only ever iterated without waiting, from
// the thread that owns it: libpulse starts no thread, and nothing here blocks, except open(),
// which the board's start waits on. The source's own rate and channel count are kept; the
// caller mixes and resamples.
class PulseCapture {
public:
    enum class State { Closed, Connecting, Recording, Failed };

    PulseCapture();
    ~PulseCapture();
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Starts connecting to `device` (a source's name; "default": the server's default source,
    // followed when it changes). A named source is never swapped for another when it goes.
    void connect(const QString& device);
    // connect(), then waits up to `timeoutMs` until it records or fails.
    State connectAndWait(const QString& device, int timeoutMs);
    void close();

    // Dispatches what the server sent, without waiting, and hands each fragment it recorded to
    // `frames`, interleaved, full scale at 1.0.
    void pump(const std::function<void(std::span<const float>)>& frames);

    State state() const { return state_; }
    // Why it failed, in the server's words.
    const QString& failure() const { return failure_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }

private:
    void dispatch(int timeoutMs);
    void update();
    void fail(const QString& why);

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    QByteArray device_;
    State state_ = State::Closed;
    QString failure_;
    int rate_ = 0;
    int channels_ = 0;
};

} // namespace quirofone::board
