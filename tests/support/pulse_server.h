#pragma once

// A PulseAudio server of the test's own, for tests of what records from one: in a private
// folder (runtime folder, socket, cookie, state), with no sound card, and one null sink whose
// monitor is the source a line records. While it lives the process's PULSE_SERVER and
// PULSE_COOKIE name it, so that no other server is ever reached nor started. It can be killed
// mid-call and started again on the same socket.

#include "scoped_environment.h"

#include <QProcess>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace bina::testing {

class PulseServer {
public:
    static constexpr const char* kSink = "linha";
    static constexpr const char* kSource = "linha.monitor";

    explicit PulseServer(const QString& folder);
    ~PulseServer();

    // Starts it and waits until it takes clients; false with the reason in log().
    bool start();
    // Ends it at once, as a crash or an unplugged device would.
    void kill();
    bool running() const;
    const QString& log() const { return log_; }

    // Plays 8 kHz line audio into the sink with paplay; the process runs until it has played.
    std::unique_ptr<QProcess> play(const std::vector<std::int16_t>& audio);

private:
    QProcessEnvironment environment() const;

    QString folder_;
    QString socket_;
    std::optional<ScopedEnvironment> serverVariable_, cookieVariable_;
    std::unique_ptr<QProcess> server_;
    QString log_;
    int played_ = 0;
};

} // namespace bina::testing
