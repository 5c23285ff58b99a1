#pragma once

// An input's bytes as a regular file that lives in memory only (memfd), named by a path, so
// that a target hands it to code that opens paths without touching a disk or another run's
// files.

#include <cstdint>
#include <span>
#include <string>

namespace bina::fuzz {

class MemoryFile {
public:
    explicit MemoryFile(std::span<const std::uint8_t> bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // /proc/self/fd/<n>: a link to the file, which opens as it does.
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

} // namespace bina::fuzz
