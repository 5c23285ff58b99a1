/*
 * Records a sound server's source as float samples, driven entirely by its caller. connect() only
 * begins the handshake; each later round runs the main loop in dispatch() and lets update() move
 * the state on: once the context is ready a stream is made, and once the stream is ready its rate
 * and channels are known and the state becomes Recording. pump() does this without waiting and
 * then empties the stream, while connectAndWait() repeats it until a deadline. Errors end in
 * fail(), which leaves the libpulse objects to the next close() or connect().
 */
#include "quirofone/board/pulse_capture.h"

#include <QDeadlineTimer>

#include <pulse/pulseaudio.h>

namespace quirofone::board {

namespace {

// What is asked of the server; it keeps the source's own rate and channels (FIX_RATE,
// FIX_CHANNELS) and hands audio over in fragments of about this long.
constexpr int kFragmentMs = 20;

} // namespace

// "default" is stored as an empty name, which update() passes to libpulse as null, its way of
// asking for the default source.
PulseCapture::PulseCapture(const QString& source)
    : device_(source == u"default" ? QByteArray() : source.toUtf8()) {}

PulseCapture::~PulseCapture() {
    close();
}

// Released from the inside out: the stream belongs to the context, and the context runs on the
// loop's API. Nulling the pointers makes a second call harmless, which connect() and the
// destructor rely on. failure_ is kept.
void PulseCapture::close() {
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_)
        pa_mainloop_free(loop_);
    stream_ = nullptr;
    context_ = nullptr;
    loop_ = nullptr;
    state_ = State::Closed;
    rate_ = channels_ = 0;
}

// Frees nothing, because update() can call it from within dispatch(), which goes on using loop_.
void PulseCapture::fail(const QString& why) {
    state_ = State::Failed;
    failure_ = why;
}

void PulseCapture::connect() {
    close();
    failure_.clear();
    reachedServer_ = false;
    loop_ = pa_mainloop_new();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Bina");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "phone");
    context_ = pa_context_new_with_proplist(pa_mainloop_get_api(loop_), "Bina", props);
    pa_proplist_free(props);
    // Set before the attempt, so that an immediate failure below can overwrite it.
    state_ = State::Connecting;
    // Never a server of our own: one that is not running is a fault to report.
    if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        fail(QString::fromUtf8(
            pa_strerror(context_ ? pa_context_errno(context_) : PA_ERR_INTERNAL)));
}

// No callbacks are registered, so libpulse's states are looked up here after each round. Calling
// it again without news changes nothing.
void PulseCapture::update() {
    if (state_ != State::Connecting && state_ != State::Recording)
        return;
    switch (pa_context_get_state(context_)) {
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        fail(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
        return;
    case PA_CONTEXT_READY:
        reachedServer_ = true;
        break;
    default:
        return;
    }
    if (!stream_) {
        // With the FIX flags the rate and channel count are only nominal; the float sample format
        // is what pump() depends on.
        pa_sample_spec format{PA_SAMPLE_FLOAT32NE, 48000, 1};
        stream_ = pa_stream_new(context_, "linha", &format, nullptr);
        if (!stream_) {
            fail(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
            return;
        }
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // Sized from the nominal format: 20 ms of 48000 mono four-byte samples is 3840 bytes.
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentMs * 1000, &format));
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_FIX_RATE | PA_STREAM_FIX_CHANNELS |
                                                    PA_STREAM_ADJUST_LATENCY);
        if (!device_.isEmpty())
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream_, device_.isEmpty() ? nullptr : device_.constData(),
                                     &attr, flags) < 0) {
            fail(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
            return;
        }
    }
    switch (pa_stream_get_state(stream_)) {
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        fail(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
        return;
    case PA_STREAM_READY:
        if (state_ == State::Connecting) {
            // The server's real format is known only once the stream is ready, so it is read here,
            // once per connection.
            const pa_sample_spec* format = pa_stream_get_sample_spec(stream_);
            rate_ = static_cast<int>(format->rate);
            channels_ = format->channels;
            state_ = State::Recording;
        }
        return;
    default:
        return;
    }
}

void PulseCapture::dispatch(int timeoutMs) {
    if (!loop_)
        return;
    // At most a few rounds: a busy server must not hold the caller.
    for (int round = 0; round < 16; ++round) {
        // Only the first round may wait, given in microseconds; the later ones just take what is
        // already there.
        if (pa_mainloop_prepare(loop_, round == 0 ? timeoutMs * 1000 : 0) < 0 ||
            pa_mainloop_poll(loop_) < 0)
            return;
        if (pa_mainloop_dispatch(loop_) <= 0)
            return;
        update();
    }
}

PulseCapture::State PulseCapture::connectAndWait(int timeoutMs) {
    connect();
    const QDeadlineTimer deadline(timeoutMs);
    while (state_ == State::Connecting && !deadline.hasExpired()) {
        // Waits in slices of at most 100 ms, so the state and the deadline are checked regularly.
        dispatch(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
        update();
    }
    if (state_ == State::Connecting)
        fail(QStringLiteral("o servidor de som não respondeu a tempo"));
    return state_;
}

// Samples of several channels arrive interleaved. Each span points into libpulse's buffer and is
// valid only during the callback, since the fragment is dropped right after it.
void PulseCapture::pump(const std::function<void(std::span<const float>)>& frames) {
    if (state_ != State::Connecting && state_ != State::Recording)
        return;
    dispatch(0);
    update();
    if (state_ != State::Recording)
        return;
    while (pa_stream_readable_size(stream_) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream_, &data, &bytes) < 0) {
            fail(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
            return;
        }
        if (bytes == 0)
            break;
        // A hole (no data but a length) is audio the server lost: nothing to hand over.
        if (data)
            frames(std::span(static_cast<const float*>(data), bytes / sizeof(float)));
        // Needed for a hole too: without the drop, the next peek would return the same one again.
        pa_stream_drop(stream_);
    }
}

} // namespace quirofone::board
