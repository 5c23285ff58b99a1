#include "quirofone/audio/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quirofone::audio {

RegularFile openRegularFile(const std::string& path) {
    RegularFile file;
    // Not blocking, so that a FIFO without a writer is seen for what it is instead of holding
    // the caller until one comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.fault = RegularFile::Fault::CannotOpen;
        file.errnoValue = errno;
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        file.fault = RegularFile::Fault::CannotOpen;
        file.errnoValue = errno;
    } else if (S_ISDIR(st.st_mode)) {
        file.fault = RegularFile::Fault::Directory;
    } else if (!S_ISREG(st.st_mode)) {
        file.fault = RegularFile::Fault::NotRegularFile;
    }
    if (file.fault != RegularFile::Fault::None) {
        ::close(fd);
        return file;
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.fd = fd;
    return file;
}

} // namespace quirofone::audio
