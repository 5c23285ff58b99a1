/*
 * Plays a sound file as the far end of a line, with rings laid over it. position_ counts samples
 * within the current pass and drives the ring cadence, while the audio reader supplies the sound.
 * read() ends each block at the next ring change, so that the one LineState it returns holds for
 * the whole block. At the end of the file it either rewinds and starts a new pass or goes on
 * delivering silence.
 */
#include "quirofone/board/recording_source.h"

#include "quirofone/board/source_keys.h"

#include "quirofone/dsp/sample_rate.h"

#include <QFile>

#include <algorithm>

namespace quirofone::board {

const SourceType& RecordingSource::type() {
    using S = RecordingSettings;
    static const SourceDefinition<S> type({
        "recording",
        "a sound file played into the port in real time, mixed down to mono and resampled to "
        "8 kHz as it plays",
        {
            keys::path<S>("file", &S::file, &S::fileLine,
                          "the sound file, relative to the configuration's folder"),
            keys::boolean<S>("loop", &S::loop, "played again from its start after its end"),
            keys::integer<S>("rings", &S::rings, 0, 1000, "rings in each pass"),
            keys::number<S>("ring_start", &S::ringStartS, 0, 86400,
                            "seconds into the pass where the first ring begins"),
            keys::integer<S>("ring_on", &S::ringOnMs, 100, 10000, "ring cadence, ms"),
            keys::integer<S>("ring_off", &S::ringOffMs, 100, 20000, "pause between rings, ms"),
        },
        [](const S& s, const StartContext&) { return std::make_unique<RecordingSource>(s); },
    });
    return type;
}

// The first ring's time becomes a sample position: 2.5 s at 8 kHz is 20000. The arguments read
// settings_, not the moved-from parameter, so settings_ must stay declared before rings_.
RecordingSource::RecordingSource(RecordingSettings settings)
    : settings_(std::move(settings))
    , rings_(static_cast<std::uint64_t>(settings_.ringStartS * dsp::kSampleRate), settings_.rings,
             settings_.ringOnMs, settings_.ringOffMs) {}

QString RecordingSource::fault() const {
    const QString& file = settings_.file;
    const QString why = QString::fromLocal8Bit(audio_.detail());
    switch (audio_.error()) {
    case audio::LineAudioError::None:
        break;
    case audio::LineAudioError::CannotOpen:
        return QStringLiteral("não foi possível abrir a gravação '%1': %2").arg(file, why);
    case audio::LineAudioError::Directory:
        return QStringLiteral("a gravação '%1' é uma pasta, não um arquivo de som").arg(file);
    case audio::LineAudioError::NotRegularFile:
        return QStringLiteral("a gravação '%1' não é um arquivo comum").arg(file);
    case audio::LineAudioError::NoAudio:
        return QStringLiteral("a gravação '%1' não tem áudio").arg(file);
    case audio::LineAudioError::CannotConvert:
        return QStringLiteral("não foi possível converter a gravação '%1' para 8 kHz: %2")
            .arg(file, why);
    }
    return {};
}

// Position and end mark are reset, so opening again starts a first pass. A failure carries the
// configuration line that names the file.
std::optional<SourceError> RecordingSource::open() {
    position_ = 0;
    ended_ = false;
    if (!audio_.open(QFile::encodeName(settings_.file).toStdString()))
        return SourceError{ResultCode::SourceError, settings_.fileLine, fault()};
    return std::nullopt;
}

std::size_t RecordingSource::read(std::span<std::int16_t> out, LineState& state) {
    if (out.empty())
        return 0;
    // With a ring due at 20000, a read of 160 samples at position 19900 is cut to 100; the
    // caller's next read begins with the ring.
    const std::uint64_t until = rings_.nextChange(position_);
    auto block =
        out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), until - position_)));
    std::size_t n = ended_ ? 0 : audio_.read(block);
    if (n == 0 && !ended_) {
        // The end of a pass: a loop starts the next one, rings and all.
        if (settings_.loop && audio_.rewind()) {
            position_ = 0;
            // The first cut was made for the old position, so the block is measured again from the
            // start of the new pass.
            block = out.first(std::min<std::size_t>(out.size(), rings_.nextChange(0)));
            n = audio_.read(block);
        }
        // Reached without a loop, after a failed rewind, or when the rewound file gives nothing;
        // ending here keeps read() from retrying the file on each call.
        ended_ = n == 0;
    }
    state.ringing = rings_.ringingAt(position_);
    // The recording is the far end: it is on the line for as long as it plays.
    state.connected = offHook_ && !ended_;
    // Silence fills the block rather than returning 0, which Port::process() takes as a source
    // with nothing to give yet. position_ moves on through it, so the cadence does too.
    if (ended_) {
        std::fill(block.begin(), block.end(), std::int16_t{0});
        n = block.size();
    }
    position_ += n;
    return n;
}

} // namespace quirofone::board
