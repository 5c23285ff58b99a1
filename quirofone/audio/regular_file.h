#pragma once

// Opening a path for reading only when it is a regular file (a link to one will do). A FIFO
// opened the ordinary way holds the caller until a writer comes, and a device such as
// /dev/zero never ends; both are seen for what they are, without waiting.

#include <string>

namespace quirofone::audio {

struct RegularFile {
    enum class Fault {
        None,
        CannotOpen,     // errnoValue says why
        Directory,      // the path names a folder
        NotRegularFile, // a FIFO, a device or a socket
    };
    int fd = -1; // open, blocking, close-on-exec, and the caller's to close; -1 on a fault
    Fault fault = Fault::None;
    int errnoValue = 0;
};

RegularFile openRegularFile(const std::string& path);

} // namespace quirofone::audio
