/*
 * Runs a private pulseaudio process for a test and plays audio into it. The constructor lays out
 * the folder, points the test process's environment at the socket and writes the startup script;
 * start() launches the daemon with that script and reads its output until it reports readiness;
 * play() runs paplay against the same socket. The paths are fixed at construction, so a start()
 * after a kill() uses the same socket. The daemon's output collects in log_, which start() clears.
 */
#include "pulse_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <sndfile.h>

namespace bina::testing {

PulseServer::PulseServer(const QString& folder)
    : folder_(QDir(folder).filePath(QStringLiteral("pulse")))
    , socket_(QDir(folder_).filePath(QStringLiteral("native"))) {
    QDir().mkpath(folder_);
    QDir().mkpath(QDir(folder_).filePath(QStringLiteral("run")));
    // emplace() builds the guards in place, since ScopedEnvironment cannot be copied. They give
    // the variables back as members, after the destructor's body has ended the server.
    serverVariable_.emplace("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + socket_));
    cookieVariable_.emplace("PULSE_COOKIE",
                            QFile::encodeName(QDir(folder_).filePath(QStringLiteral("cookie"))));
    QFile script(QDir(folder_).filePath(QStringLiteral("server.pa")));
    if (script.open(QIODevice::WriteOnly))
        script.write(QStringLiteral("load-module module-null-sink sink_name=%1 rate=44100 "
                                    "channels=2\n"
                                    "load-module module-native-protocol-unix auth-anonymous=1 "
                                    "socket=%2\n")
                         .arg(QString::fromLatin1(kSink), socket_)
                         .toUtf8());
}

PulseServer::~PulseServer() {
    kill();
}

QProcessEnvironment PulseServer::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString run = QDir(folder_).filePath(QStringLiteral("run"));
    env.insert(QStringLiteral("HOME"), folder_);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder_).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), run);
    env.insert(QStringLiteral("PULSE_STATE_PATH"), QDir(folder_).filePath(QStringLiteral("state")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

bool PulseServer::start() {
    // kill() comes before the clearing because it appends leftover output: an old "Daemon startup
    // complete" would end the wait below at once.
    kill();
    log_.clear();
    server_ = std::make_unique<QProcess>();
    server_->setProcessEnvironment(environment());
    server_->setProcessChannelMode(QProcess::MergedChannels);
    server_->start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
                    QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=info"),
                    QStringLiteral("-F"), QDir(folder_).filePath(QStringLiteral("server.pa"))});
    if (!server_->waitForStarted(5000)) {
        log_ = server_->errorString();
        return false;
    }
    // It says when it takes clients.
    const QDeadlineTimer deadline(10000);
    while (!log_.contains(QStringLiteral("Daemon startup complete"))) {
        if (server_->state() != QProcess::Running || deadline.hasExpired())
            return false;
        // Waits no longer than what is left of the ten seconds, so steady output cannot extend the
        // limit. Pieces are appended, so a message split between two reads is still found.
        server_->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        log_ += QString::fromLocal8Bit(server_->readAll());
    }
    return true;
}

void PulseServer::kill() {
    if (!server_)
        return;
    server_->kill();
    server_->waitForFinished(5000);
    // Unread output is saved before the process object goes, so log() still tells what the server
    // said last.
    log_ += QString::fromLocal8Bit(server_->readAll());
    server_.reset();
}

bool PulseServer::running() const {
    return server_ && server_->state() == QProcess::Running;
}

std::unique_ptr<QProcess> PulseServer::play(const std::vector<std::int16_t>& audio) {
    // The counter gives each call its own file, so a second call does not overwrite one that an
    // earlier paplay may still be reading.
    const QString path = QDir(folder_).filePath(QStringLiteral("play%1.wav").arg(played_++));
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info)) {
        sf_writef_short(f, audio.data(), static_cast<sf_count_t>(audio.size()));
        sf_close(f);
    }
    auto player = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    // Set explicitly, so the player reaches this server even if the process's own variable has
    // since changed.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket_);
    player->setProcessEnvironment(env);
    player->setProcessChannelMode(QProcess::MergedChannels);
    player->start(QStringLiteral("paplay"), {QStringLiteral("--device=%1").arg(kSink), path});
    player->waitForStarted(5000);
    return player;
}

} // namespace bina::testing
