#include "quirofone/audio/line_audio_reader.h"

#include "quirofone/audio/line_resampler.h"
#include "quirofone/audio/regular_file.h"

#include "quirofone/dsp/sample_rate.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace quirofone::audio {

namespace {

// Floats of interleaved frames read from the file at a time, whatever its channel count.
constexpr std::size_t kChunkValues = 16384;
// Line samples resampled at a time.
constexpr std::size_t kLineChunk = 4096;

} // namespace

struct LineAudioReader::Impl {
    int fd = -1;
    bool ownsFd = false;
    off_t fdStart = -1; // where the sound began in the descriptor, -1 where it cannot seek
    SNDFILE* file = nullptr;
    SF_INFO info{};
    LineResampler resampler;

    std::vector<float> frames; // one chunk as read, interleaved
    std::vector<float> mono;   // mixed down, not yet resampled
    std::size_t monoPos = 0, monoLen = 0;
    std::vector<std::int16_t> pending; // line samples not yet handed out
    std::size_t pendingPos = 0, pendingLen = 0;
    bool fileEnd = false; // the file gave its last frame
    bool drained = false; // and the resampler its last sample

    LineAudioError error = LineAudioError::None;
    std::string detail;

    ~Impl() { close(); }

    void close() {
        if (file)
            sf_close(file);
        file = nullptr;
        if (fd >= 0 && ownsFd)
            ::close(fd);
        fd = -1;
        ownsFd = false;
        fdStart = -1;
        restart();
    }

    void restart() {
        monoPos = monoLen = pendingPos = pendingLen = 0;
        fileEnd = drained = false;
    }

    bool fail(LineAudioError e, std::string why) {
        close();
        error = e;
        detail = std::move(why);
        return false;
    }

    bool start(int descriptor, bool owns);
    void readChunk();
    bool refill();
};

bool LineAudioReader::Impl::start(int descriptor, bool owns) {
    fd = descriptor;
    ownsFd = owns;
    fdStart = ::lseek(fd, 0, SEEK_CUR);
    info = SF_INFO{};
    // The descriptor stays ours: libsndfile would not close it when it fails to open.
    file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file)
        return fail(LineAudioError::CannotOpen, sf_strerror(nullptr));
    if (info.channels < 1)
        return fail(LineAudioError::NoAudio, {});
    if (!resampler.setInputRate(info.samplerate))
        return fail(LineAudioError::CannotConvert, resampler.error());
    const std::size_t channels = static_cast<std::size_t>(info.channels);
    const std::size_t chunkFrames = std::max<std::size_t>(1, kChunkValues / channels);
    frames.assign(chunkFrames * channels, 0.0f);
    mono.assign(chunkFrames, 0.0f);
    pending.assign(std::max(kLineChunk, chunkFrames), 0);
    // The first block now: a file without a sample is refused when it is opened.
    if (!refill())
        return fail(error == LineAudioError::None ? LineAudioError::NoAudio : error, detail);
    return true;
}

void LineAudioReader::Impl::readChunk() {
    const std::size_t channels = static_cast<std::size_t>(info.channels);
    const auto want = static_cast<sf_count_t>(mono.size());
    const sf_count_t got = sf_readf_float(file, frames.data(), want);
    // A short read is the end, also when it is a read error in the middle of the file.
    fileEnd = got < want;
    monoPos = 0;
    monoLen = static_cast<std::size_t>(std::max<sf_count_t>(0, got));
    mixDown(std::span(frames).first(monoLen * channels), channels, std::span(mono).first(monoLen));
}

bool LineAudioReader::Impl::refill() {
    pendingPos = pendingLen = 0;
    while (pendingLen == 0) {
        if (monoPos == monoLen && !fileEnd)
            readChunk();
        if (drained)
            return false;
        // Once the file has ended the resampler is told so, and called until it has given the
        // samples it still held.
        const auto step = resampler.process(std::span(mono).subspan(monoPos, monoLen - monoPos),
                                            pending, fileEnd);
        if (!resampler.error().empty()) {
            error = LineAudioError::CannotConvert;
            detail = resampler.error();
            drained = true;
            return false;
        }
        monoPos += step.used;
        pendingLen = step.made;
        if (fileEnd && step.made == 0 && monoPos == monoLen)
            drained = true;
    }
    return true;
}

LineAudioReader::LineAudioReader()
    : d_(std::make_unique<Impl>()) {}
LineAudioReader::~LineAudioReader() = default;
LineAudioReader::LineAudioReader(LineAudioReader&&) noexcept = default;
LineAudioReader& LineAudioReader::operator=(LineAudioReader&&) noexcept = default;

bool LineAudioReader::open(const std::string& path) {
    Impl& d = *d_;
    d.close();
    d.error = LineAudioError::None;
    d.detail.clear();
    const RegularFile file = openRegularFile(path);
    switch (file.fault) {
    case RegularFile::Fault::None:
        break;
    case RegularFile::Fault::CannotOpen:
        return d.fail(LineAudioError::CannotOpen, std::strerror(file.errnoValue));
    case RegularFile::Fault::Directory:
        return d.fail(LineAudioError::Directory, {});
    case RegularFile::Fault::NotRegularFile:
        return d.fail(LineAudioError::NotRegularFile, {});
    }
    return d.start(file.fd, true);
}

bool LineAudioReader::openDescriptor(int fd) {
    Impl& d = *d_;
    d.close();
    d.error = LineAudioError::None;
    d.detail.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return d.fail(LineAudioError::CannotOpen, std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return d.fail(LineAudioError::Directory, {});
    return d.start(fd, false);
}

std::size_t LineAudioReader::read(std::span<std::int16_t> out) {
    Impl& d = *d_;
    if (!d.file)
        return 0;
    std::size_t n = 0;
    while (n < out.size()) {
        if (d.pendingPos == d.pendingLen && !d.refill())
            break;
        const std::size_t take = std::min(out.size() - n, d.pendingLen - d.pendingPos);
        std::copy_n(d.pending.begin() + static_cast<std::ptrdiff_t>(d.pendingPos), take,
                    out.begin() + static_cast<std::ptrdiff_t>(n));
        d.pendingPos += take;
        n += take;
    }
    return n;
}

bool LineAudioReader::rewind() {
    Impl& d = *d_;
    if (!d.file || d.fdStart < 0)
        return false;
    // Opened again rather than seeked: on a file whose header does not add up, libsndfile's
    // seek to the start can land elsewhere than its open did, and a looping port would play
    // another sound on every pass after the first. It also loops the telephone codecs that
    // libsndfile cannot seek in (GSM 6.10, G.721, VOX ADPCM), since only the descriptor seeks.
    sf_close(d.file);
    d.file = nullptr;
    const SF_INFO before = d.info;
    d.info = SF_INFO{};
    if (::lseek(d.fd, d.fdStart, SEEK_SET) != d.fdStart ||
        !(d.file = sf_open_fd(d.fd, SFM_READ, &d.info, SF_FALSE)) ||
        d.info.samplerate != before.samplerate || d.info.channels != before.channels) {
        d.fail(LineAudioError::CannotOpen, d.file ? "the file changed" : sf_strerror(nullptr));
        return false;
    }
    d.resampler.reset();
    d.restart();
    return true;
}

bool LineAudioReader::isOpen() const {
    return d_->file != nullptr;
}
LineAudioError LineAudioReader::error() const {
    return d_->error;
}
const std::string& LineAudioReader::detail() const {
    return d_->detail;
}
int LineAudioReader::fileRate() const {
    return d_->info.samplerate;
}
int LineAudioReader::fileChannels() const {
    return d_->info.channels;
}

std::vector<std::int16_t> loadLineAudio(const std::string& path, LineAudioError& error,
                                        std::string& detail) {
    LineAudioReader reader;
    std::vector<std::int16_t> out;
    if (reader.open(path)) {
        std::int16_t block[kLineChunk];
        while (const std::size_t n = reader.read(block))
            out.insert(out.end(), block, block + n);
    }
    error = reader.error();
    detail = reader.detail();
    return out;
}

} // namespace quirofone::audio
