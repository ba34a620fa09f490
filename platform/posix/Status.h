/*
 * Turns a struct stat into the platform's FileStatus and FileKind, and the intptr_t handles Folder
 * and File store back into descriptors with Fd. A file's id is its device and inode, so two
 * handles to one file compare equal.
 */
#pragma once
// What a stat call says, in the platform's own terms.

#include "platform/File.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velmoria::platform::posix {

// Same kinds as the readdir mapping, here from st_mode.
inline FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::Regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::Folder;
    }
    if (S_ISLNK(mode)) {
        return FileKind::Link;
    }
    if (S_ISFIFO(mode)) {
        return FileKind::Fifo;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return FileKind::Device;
    }
    if (S_ISSOCK(mode)) {
        return FileKind::Socket;
    }
    return FileKind::Other;
}

inline FileStatus StatusOf(const struct stat& st) {
    FileStatus status;
    status.kind = KindOfMode(st.st_mode);
    // The third part of the id is always 0 here.
    status.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.links = static_cast<std::uint64_t>(st.st_nlink);
    // Compared with the effective uid, the one the kernel checks access against.
    status.ownedByUser = st.st_uid == ::geteuid();
    status.ownerId = static_cast<std::int64_t>(st.st_uid);
    // Nanoseconds kept: 1.5 s after the epoch gives {1, 500000000}.
    status.modified = {static_cast<std::int64_t>(st.st_mtim.tv_sec),
                       static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
    return status;
}

inline int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// The refusal of something that is not a regular file; no system call failed.
inline SystemError NotRegularError() {
    // Code 0 marks that no errno lies behind it; the kind alone says why.
    return SystemError(0, ErrorKind::NotRegular, "Not a regular file");
}

} // namespace velmoria::platform::posix
