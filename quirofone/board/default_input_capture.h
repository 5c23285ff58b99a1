#pragma once

#include "quirofone/board/alsa_capture.h"
#include "quirofone/board/pulse_capture.h"

namespace quirofone::board {

// `device=default`: the sound server's default source where a server answers, else ALSA's
// default PCM. Asked again at each connect(), so that a server started later is used from the
// next loss on.
class DefaultInputCapture final : public AudioCapture {
public:
    explicit DefaultInputCapture(std::shared_ptr<Clock> clock);

    void connect() override;
    State connectAndWait(int timeoutMs) override;
    void close() override;
    void pump(const std::function<void(std::span<const float>)>& frames) override;

    State state() const override { return current_->state(); }
    QString failure() const override;
    int rate() const override { return current_->rate(); }
    int channels() const override { return current_->channels(); }

private:
    // The server failed before it answered: ALSA instead.
    bool noServer() const;

    PulseCapture server_;
    AlsaCapture alsa_;
    AudioCapture* current_ = &server_;
};

} // namespace quirofone::board
