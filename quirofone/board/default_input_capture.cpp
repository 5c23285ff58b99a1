/*
 * Captures from the sound server first and moves to ALSA when the server fails without having
 * answered. That failure may show during connect() or only later, so pump() checks again after
 * each round. connect() and connectAndWait() start over from the server.
 */
#include "quirofone/board/default_input_capture.h"

namespace quirofone::board {

DefaultInputCapture::DefaultInputCapture(std::shared_ptr<Clock> clock)
    : server_(QStringLiteral("default"))
    , alsa_(QStringLiteral("default"), std::move(clock)) {}

// False once ALSA is current, so pump() switches once and doesn't reconnect ALSA each round.
bool DefaultInputCapture::noServer() const {
    return current_ == &server_ && server_.state() == State::Failed && !server_.reachedServer();
}

void DefaultInputCapture::connect() {
    close();
    current_ = &server_;
    server_.connect();
    if (noServer()) {
        current_ = &alsa_;
        alsa_.connect();
    }
}

// Each attempt gets the full timeout: 500 ms may become about 1000 ms when both are tried.
DefaultInputCapture::State DefaultInputCapture::connectAndWait(int timeoutMs) {
    close();
    current_ = &server_;
    if (server_.connectAndWait(timeoutMs) == State::Failed && noServer()) {
        current_ = &alsa_;
        alsa_.connectAndWait(timeoutMs);
    }
    return current_->state();
}

void DefaultInputCapture::close() {
    server_.close();
    alsa_.close();
}

void DefaultInputCapture::pump(const std::function<void(std::span<const float>)>& frames) {
    current_->pump(frames);
    if (noServer()) {
        current_ = &alsa_;
        alsa_.connect();
        alsa_.pump(frames);
    }
}

QString DefaultInputCapture::failure() const {
    if (current_ == &alsa_ && !alsa_.failure().isEmpty())
        return QStringLiteral("nenhum servidor de som respondeu (%1), e o PCM padrão do ALSA "
                              "falhou: %2")
            .arg(server_.failure(), alsa_.failure());
    return server_.failure();
}

} // namespace quirofone::board
