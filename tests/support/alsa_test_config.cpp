/*
 * Builds a folder holding an ALSA configuration and the files its PCMs read, then points the
 * environment at it. After construction the methods steer a PCM only through files named by
 * path(): "raw" holds its samples, while "gone" and "overrun" are signals by merely existing.
 */
#include "alsa_test_config.h"

#include <QDir>
#include <QFile>

namespace bina::testing {

AlsaTestConfig::AlsaTestConfig(const QString& folder, std::vector<Pcm> pcms)
    : folder_(QDir(folder).filePath(QStringLiteral("alsa"))) {
    QDir().mkpath(folder_);
    // Tells ALSA which library implements the type test_line; the macro has to be a string
    // literal.
    QString text = QStringLiteral("pcm_type.test_line { lib \"%1\" }\n")
                       .arg(QStringLiteral(BINA_ALSA_TEST_LINE_PLUGIN));
    for (const Pcm& pcm : pcms) {
        const QString samples = path(pcm.name, "raw");
        // Removing and recreating leaves an empty file, so samples from an earlier use of the
        // folder are not replayed.
        QFile::remove(samples);
        QFile(samples).open(QIODevice::WriteOnly);
        QString body;
        if (pcm.kind == Kind::File)
            body = QStringLiteral("type plug\n"
                                  "    slave {\n"
                                  "        pcm { type file slave.pcm { type null } "
                                  "file \"/dev/null\" infile \"%1\" }\n"
                                  "        format S16_LE\n        rate 8000\n        channels 1\n"
                                  "    }")
                       .arg(samples);
        else
            body = QStringLiteral("type test_line\n    file \"%1\"\n    rate 8000\n"
                                  "    gone \"%2\"\n    overrun \"%3\"\n    clocked %4")
                       .arg(samples, path(pcm.name, "gone"), path(pcm.name, "overrun"),
                            pcm.kind == Kind::ClockedTestLine ? QStringLiteral("true")
                                                              : QStringLiteral("false"));
        // Both arguments are substituted in one pass, so a percent sign in a path within body is
        // not taken for a placeholder.
        text += QStringLiteral("pcm.%1 {\n    %2\n}\n").arg(QString::fromLatin1(pcm.name), body);
        if (pcm.isDefault)
            text += QStringLiteral("pcm.!default \"%1\"\n").arg(QString::fromLatin1(pcm.name));
    }
    const QString config = QDir(folder_).filePath(QStringLiteral("asound.conf"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
    // Closing flushes the text, so the file is complete before the environment names it.
    file.close();

    config_.emplace("ALSA_CONFIG_PATH", QFile::encodeName(config));
    server_.emplace("PULSE_SERVER",
                    QFile::encodeName(QStringLiteral("unix:") +
                                      QDir(folder_).filePath(QStringLiteral("no-server"))));
}

QString AlsaTestConfig::path(const char* pcm, const char* what) const {
    return QDir(folder_).filePath(
        QStringLiteral("%1.%2").arg(QString::fromLatin1(pcm), QString::fromLatin1(what)));
}

// Replaces all earlier samples, written in the machine's byte order; 800 samples make 1600 bytes,
// a tenth of a second.
void AlsaTestConfig::play(const char* pcm, const std::vector<std::int16_t>& samples) const {
    QFile file(path(pcm, "raw"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(samples.data()),
                   static_cast<qint64>(samples.size() * sizeof(std::int16_t)));
}

// The plugin looks for this file at open and whenever its pointer is asked for, so a running PCM
// notices only then.
void AlsaTestConfig::unplug(const char* pcm) const {
    QFile(path(pcm, "gone")).open(QIODevice::WriteOnly);
}

void AlsaTestConfig::plugIn(const char* pcm) const {
    QFile::remove(path(pcm, "gone"));
}

void AlsaTestConfig::overrun(const char* pcm) const {
    QFile(path(pcm, "overrun")).open(QIODevice::WriteOnly);
}

// The plugin deletes the file as it reports the overrun. The answer is also true if overrun() was
// not called before, so call that first.
bool AlsaTestConfig::overran(const char* pcm) const {
    return !QFile::exists(path(pcm, "overrun"));
}

} // namespace bina::testing
