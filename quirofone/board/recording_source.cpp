#include "quirofone/board/recording_source.h"

#include "quirofone/dsp/sample_rate.h"

#include <QFile>

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>

namespace quirofone::board {

namespace {

// Longer recordings are refused: an hour of line audio.
constexpr std::size_t kMaxLineSamples = std::size_t{3600} * dsp::kSampleRate;
// The file is read this many frames at a time, so that memory follows what it really holds,
// not what its header claims.
constexpr sf_count_t kChunkFrames = 4096;

struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

struct ResamplerDeleter {
    void operator()(SRC_STATE* s) const { src_delete(s); }
};

std::int16_t toSample(float v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

RecordingSource::RecordingSource(RecordingSettings settings)
    : settings_(std::move(settings))
    , rings_(static_cast<std::uint64_t>(settings_.ringStartS * dsp::kSampleRate), settings_.rings,
             settings_.ringOnMs, settings_.ringOffMs) {}

QString RecordingSource::open() {
    samples_.clear();
    position_ = 0;
    SF_INFO info{};
    const QByteArray path = QFile::encodeName(settings_.file);
    std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(path.constData(), SFM_READ, &info));
    if (!file)
        return QStringLiteral("não foi possível abrir a gravação '%1': %2")
            .arg(settings_.file, QString::fromLocal8Bit(sf_strerror(nullptr)));
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
        return QStringLiteral("a gravação '%1' não tem áudio").arg(settings_.file);
    const QString tooLong = QStringLiteral("a gravação '%1' é longa demais").arg(settings_.file);
    if (info.frames / info.samplerate >=
        static_cast<sf_count_t>(kMaxLineSamples / dsp::kSampleRate))
        return tooLong;

    const double ratio = static_cast<double>(dsp::kSampleRate) / info.samplerate;
    std::unique_ptr<SRC_STATE, ResamplerDeleter> resampler;
    if (info.samplerate != dsp::kSampleRate) {
        int error = 0;
        resampler.reset(src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error));
        if (!resampler)
            return QStringLiteral("não foi possível converter a gravação '%1' para 8 kHz: %2")
                .arg(settings_.file, QString::fromLatin1(src_strerror(error)));
    }
    std::vector<float> frames(static_cast<std::size_t>(kChunkFrames) *
                              static_cast<std::size_t>(info.channels));
    std::vector<float> mono(static_cast<std::size_t>(kChunkFrames));
    std::vector<float> line(static_cast<std::size_t>(kChunkFrames));
    bool last = false;
    while (!last) {
        const sf_count_t got = sf_readf_float(file.get(), frames.data(), kChunkFrames);
        last = got < kChunkFrames;
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < info.channels; ++c)
                sum += frames[static_cast<std::size_t>(i * info.channels + c)];
            mono[static_cast<std::size_t>(i)] = sum / static_cast<float>(info.channels);
        }
        if (!resampler) {
            std::transform(mono.begin(), mono.begin() + got, std::back_inserter(samples_),
                           toSample);
        } else {
            // Fed until the chunk is used up and, at the end, until the resampler is drained;
            // the output buffer may take several rounds.
            SRC_DATA data{};
            data.data_in = mono.data();
            data.input_frames = static_cast<long>(got);
            data.src_ratio = ratio;
            data.end_of_input = last ? 1 : 0;
            do {
                data.data_out = line.data();
                data.output_frames = static_cast<long>(line.size());
                if (const int error = src_process(resampler.get(), &data)) {
                    samples_.clear();
                    return QStringLiteral(
                               "não foi possível converter a gravação '%1' para 8 kHz: %2")
                        .arg(settings_.file, QString::fromLatin1(src_strerror(error)));
                }
                std::transform(line.begin(), line.begin() + data.output_frames_gen,
                               std::back_inserter(samples_), toSample);
                data.data_in += data.input_frames_used;
                data.input_frames -= data.input_frames_used;
            } while (data.input_frames > 0 || (last && data.output_frames_gen > 0));
        }
        if (samples_.size() > kMaxLineSamples) {
            samples_.clear();
            return tooLong;
        }
    }
    if (samples_.empty())
        return QStringLiteral("a gravação '%1' não tem áudio legível").arg(settings_.file);
    return {};
}

std::size_t RecordingSource::read(std::span<std::int16_t> out, LineState& state) {
    if (out.empty())
        return 0;
    if (settings_.loop && position_ >= samples_.size())
        position_ = 0;
    std::uint64_t until = rings_.nextChange(position_);
    if (position_ < samples_.size())
        until = std::min<std::uint64_t>(until, samples_.size());
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), until - position_));
    state.ringing = rings_.ringingAt(position_);
    // The recording is the far end: it is on the line for as long as it plays.
    state.connected = offHook_ && position_ < samples_.size();
    const auto block = out.first(n);
    if (position_ < samples_.size())
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), n, block.begin());
    else
        std::fill(block.begin(), block.end(), std::int16_t{0});
    position_ += n;
    return n;
}

} // namespace quirofone::board
