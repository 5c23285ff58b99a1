#pragma once

// A private folder for the files a target writes on every input, in memory where the system
// has a memory file system: on a disk's, a file truncated and written again is flushed at
// each close, which would make such a target wait on the disk.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace bina::fuzz {

inline std::unique_ptr<QTemporaryDir> memoryFolder() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/bina-fuzz-XXXXXX"));
    return std::make_unique<QTemporaryDir>();
}

} // namespace bina::fuzz
