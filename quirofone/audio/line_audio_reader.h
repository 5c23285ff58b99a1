#pragma once

// Sound files as line audio: any format libsndfile reads, mixed down to mono, resampled to the
// line rate and scaled to 16-bit samples, so that a tool decodes exactly what a port hears.
//
// The reader streams: it reads and resamples a chunk of the file at a time as blocks are asked
// for, so memory follows what has been read, never what the header claims or how long the file
// is, and opening costs one chunk whatever the length.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quirofone::audio {

enum class LineAudioError : std::uint8_t {
    None,
    CannotOpen,     // the path does not open, or not as sound: detail() gives the reason
    Directory,      // the path names a folder
    NotRegularFile, // a FIFO, a device or a socket: reading it could wait for ever
    NoAudio,        // a sound file without a single sample
    CannotConvert,  // its rate cannot be resampled to the line rate: detail() says why
};

class LineAudioReader {
public:
    LineAudioReader();
    ~LineAudioReader();
    LineAudioReader(LineAudioReader&&) noexcept;
    LineAudioReader& operator=(LineAudioReader&&) noexcept;

    // Opens a regular file (a link to one will do), dropping whatever was open. False, with
    // error() and detail() set, when it cannot be played; then nothing is open.
    bool open(const std::string& path);
    // The same on a descriptor that is already open, which need not be seekable (standard input
    // in a pipe); it is not closed. Only a folder is refused for its kind.
    bool openDescriptor(int fd);

    // Fills `out` with the next samples and answers how many: out.size() until the end, fewer
    // only at the end, then 0.
    std::size_t read(std::span<std::int16_t> out);
    // Back to the first sample. False when the input cannot seek (a pipe).
    bool rewind();

    bool isOpen() const;
    LineAudioError error() const;
    const std::string& detail() const;
    // The file's own rate and channels.
    int fileRate() const;
    int fileChannels() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A whole short file at once; empty, with `error` and `detail` set, when it cannot be read.
std::vector<std::int16_t> loadLineAudio(const std::string& path, LineAudioError& error,
                                        std::string& detail);

} // namespace quirofone::audio
