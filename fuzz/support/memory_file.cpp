/*
 * Copies the input into an anonymous memory file and names it through its open descriptor, so the
 * path works only while the object lives.
 */
#include "fuzz/support/memory_file.h"

#include "fuzz/support/fuzz_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

namespace bina::fuzz {

MemoryFile::MemoryFile(std::span<const std::uint8_t> bytes)
    : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
    if (fd_ < 0)
        fail("memfd_create failed");
    // A write may take fewer bytes than asked, so the loop continues from where it stopped.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            fail("cannot write the input to its memory file");
        done += static_cast<std::size_t>(n);
    }
    if (lseek(fd_, 0, SEEK_SET) != 0)
        fail("cannot rewind the memory file");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    close(fd_);
}

} // namespace bina::fuzz
