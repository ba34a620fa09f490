#include "platform/File.h"

#include "platform/posix/Retry.h"
#include "platform/posix/Status.h"

#include <attr/error_context.h>
#include <attr/libattr.h>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace velmoria::platform {

using posix::Check;
using posix::Fd;
using posix::Retry;

void File::Close() noexcept {
    if (handle_ != kNone) {
        // Not retried: Linux frees the descriptor even when close is interrupted.
        ::close(Fd(handle_));
        handle_ = kNone;
    }
}

FileStatus File::Status() const {
    struct stat st {};
    Check(::fstat(Fd(handle_), &st) == 0);
    return posix::StatusOf(st);
}

std::size_t File::ReadSome(void* into, std::size_t size) {
    const ssize_t n = Retry([&] { return ::read(Fd(handle_), into, size); });
    Check(n >= 0);
    return static_cast<std::size_t>(n);
}

std::size_t File::ReadAt(void* into, std::size_t size, std::uint64_t offset) const {
    const ssize_t n =
        Retry([&] { return ::pread(Fd(handle_), into, size, static_cast<off_t>(offset)); });
    Check(n >= 0);
    return static_cast<std::size_t>(n);
}

std::string File::ReadAll() const {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(Size()));
    char buffer[1 << 16];
    for (std::uint64_t at = 0;;) {
        const std::size_t n = ReadAt(buffer, sizeof buffer, at);
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer, n);
        at += n;
    }
}

// A write that makes no progress without an error: the disk is full.
void File::WriteAll(std::string_view bytes) {
    posix::WriteEvery(bytes, ENOSPC, [&](const char* data, std::size_t size, std::uint64_t) {
        return ::write(Fd(handle_), data, size);
    });
}

void File::WriteAllAt(std::string_view bytes, std::uint64_t offset) {
    posix::WriteEvery(bytes, ENOSPC, [&](const char* data, std::size_t size, std::uint64_t done) {
        return ::pwrite(Fd(handle_), data, size, static_cast<off_t>(offset + done));
    });
}

void File::Truncate(std::uint64_t size) {
    Check(Retry([&] { return ::ftruncate(Fd(handle_), static_cast<off_t>(size)); }) == 0);
}

void File::Flush() {
    Check(Retry([&] { return ::fsync(Fd(handle_)); }) == 0);
}

void File::FlushData() {
    Check(Retry([&] { return ::fdatasync(Fd(handle_)); }) == 0);
}

void File::Lock() {
    Check(Retry([&] { return ::flock(Fd(handle_), LOCK_EX); }) == 0);
}

bool File::TryLock() {
    if (Retry([&] { return ::flock(Fd(handle_), LOCK_EX | LOCK_NB); }) == 0) {
        return true;
    }
    if (errno == EWOULDBLOCK) {
        return false;
    }
    throw LastSystemError();
}

void File::Unlock() {
    Check(::flock(Fd(handle_), LOCK_UN) == 0);
}

void File::ForgetCachedPages() noexcept {
    ::posix_fadvise(Fd(handle_), 0, 0, POSIX_FADV_DONTNEED);
}

void File::TakeDefaultPermissions() {
    // The umask can only be read by setting it; the program sets it nowhere
    // else, so putting it straight back loses nothing.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    Check(::fchmod(Fd(handle_), 0666 & ~mask) == 0);
}

File OpenForReading(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO with no writer would wait forever.
    File file = File::Adopt(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    Check(static_cast<bool>(file));
    if (file.Status().kind != FileKind::Regular) {
        throw posix::NotRegularError();
    }
    // Reads of a regular file never wait; back to blocking for everyone else.
    const int flags = ::fcntl(Fd(file.NativeHandle()), F_GETFL);
    Check(flags >= 0 && ::fcntl(Fd(file.NativeHandle()), F_SETFL, flags & ~O_NONBLOCK) == 0);
    return file;
}

FileStatus PathStatus(const std::filesystem::path& path, bool followLinks) {
    struct stat st {};
    Check((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0);
    return posix::StatusOf(st);
}

FileStatus PathStatusBelow(const std::filesystem::path& root, const std::filesystem::path& path) {
#ifdef SYS_openat2
    // O_PATH: neither the folders on the way nor the file need be readable,
    // only searchable, as for stat.
    const File top =
        File::Adopt(Retry([&] { return ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    Check(static_cast<bool>(top));
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_IN_ROOT;
    const std::filesystem::path below = path.relative_path().empty() ? "." : path.relative_path();
    int fd = -1;
    // EAGAIN: a rename or mount meanwhile made the kernel unsure of the walk.
    for (int attempt = 0; attempt < 4; ++attempt) {
        fd = static_cast<int>(Retry([&] {
            return ::syscall(SYS_openat2, Fd(top.NativeHandle()), below.c_str(), &how, sizeof(how));
        }));
        if (fd >= 0 || errno != EAGAIN) {
            break;
        }
    }
    if (fd >= 0 || errno != ENOSYS) {
        Check(fd >= 0);
        return File::Adopt(fd).Status();
    }
#endif
    return PathStatus(root / path.relative_path(), true);
}

std::filesystem::path ResolvedPath(const std::filesystem::path& path) {
    char* full = ::realpath(path.c_str(), nullptr);
    Check(full != nullptr);
    std::filesystem::path resolved(full);
    std::free(full);
    return resolved;
}

bool RemoveFile(const std::filesystem::path& path) noexcept {
    return ::unlink(path.c_str()) == 0;
}

File CreateNewFile(const std::filesystem::path& path) {
    // O_EXCL: neither a file that appeared meanwhile nor a link is written through.
    File file = File::Adopt(
        Retry([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }));
    Check(static_cast<bool>(file));
    return file;
}

namespace {

// Every extended attribute, ACLs included, but those the system's attribute
// settings say must never be copied.
int CopyCheck(const char* name, struct error_context* context) {
    return attr_copy_action(name, context) != ATTR_ACTION_SKIP;
}

bool SameOwnerAndMode(const struct stat& a, const struct stat& b) {
    return a.st_uid == b.st_uid && a.st_gid == b.st_gid &&
           (a.st_mode & 07777) == (b.st_mode & 07777);
}

} // namespace

bool CopyOwnerAndAttributes(const File& from, File& to) {
    const int in = Fd(from.NativeHandle());
    const int out = Fd(to.NativeHandle());
    struct stat old {};
    struct stat now {};
    Check(::fstat(in, &old) == 0 && ::fstat(out, &now) == 0);
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(out, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    if (attr_copy_fd(nullptr, in, nullptr, out, CopyCheck, nullptr) != 0) {
        return false;
    }
    // After the attributes: copying an ACL sets the permission bits too.
    if (::fchmod(out, old.st_mode & 07777) != 0) {
        return false;
    }
    Check(::fstat(out, &now) == 0);
    return SameOwnerAndMode(now, old);
}

void CopyFileBytes(const File& from, File& to) {
    const int in = Fd(from.NativeHandle());
    const int out = Fd(to.NativeHandle());
    const std::uint64_t size = from.Size();
    if (::ioctl(out, FICLONE, in) == 0) {
        return;
    }
    loff_t inAt = 0;
    loff_t outAt = 0;
    bool kernel = true;
    while (static_cast<std::uint64_t>(inAt) < size) {
        const ssize_t n = Retry([&] {
            return ::copy_file_range(
                in, &inAt, out, &outAt,
                static_cast<std::size_t>(size - static_cast<std::uint64_t>(inAt)), 0);
        });
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                      errno == EBADF)) {
            kernel = false;
            break;
        }
        Check(n >= 0);
        if (n == 0) {
            break; // the file got shorter meanwhile
        }
    }
    if (!kernel) {
        char buffer[1 << 16];
        for (;;) {
            const std::size_t n =
                from.ReadAt(buffer, sizeof buffer, static_cast<std::uint64_t>(inAt));
            if (n == 0) {
                break;
            }
            to.WriteAllAt(std::string_view(buffer, n), static_cast<std::uint64_t>(inAt));
            inAt += static_cast<loff_t>(n);
        }
    }
    // Only when needed: some file systems (a FUSE FAT) refuse truncating at all.
    if (to.Size() != static_cast<std::uint64_t>(inAt)) {
        to.Truncate(static_cast<std::uint64_t>(inAt));
    }
}

void FlushFolder(const std::filesystem::path& folder) {
    File dir = File::Adopt(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Check(static_cast<bool>(dir));
    dir.Flush();
}

} // namespace velmoria::platform
