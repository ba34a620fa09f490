#pragma once
// Files on disk, through the system's own calls: an owned handle, what a
// file is (its kind, identity and size), reading and writing whole buffers,
// flushing, locking, and the pieces of a safe replace that the system does.
// Paths are std::filesystem::path, which on POSIX holds the name's bytes as
// given, whatever their encoding, and on Windows UTF-16.

#include "platform/SystemError.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmoria::platform {

// What separates a path's parts, as the system writes it.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Which file a handle or name leads to, as two names lead to the same file
// exactly when these are equal: device and inode on POSIX, volume serial and
// file index on Windows (whose 128-bit file ids need indexHigh too).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t indexHigh = 0;
    // Ordered by no meaning of its own, so that a set can hold identities.
    auto operator<=>(const FileIdentity&) const = default;
};

enum class FileKind { Regular, Folder, Link, Fifo, Device, Socket, Other };

// A file's time as whole seconds since 1970-01-01 UTC and the nanoseconds
// past them, for any time a file system holds: std::chrono's clocks count
// nanoseconds in 64 bits (libstdc++'s file_time_type and system_clock reach
// only 1678 to 2262), and a time past them would wrap and sort wrong.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0; // 0 to 999999999
    auto operator<=>(const FileTime&) const = default;
};

struct FileStatus {
    FileKind kind = FileKind::Other;
    FileIdentity id;
    std::uint64_t size = 0;
    std::uint64_t links = 1;  // names the file has
    bool ownedByUser = false; // this process's user owns it
    // The owner's user id on POSIX; -1 on Windows, whose owners are SIDs.
    std::int64_t ownerId = -1;
    FileTime modified; // last written (POSIX's st_mtim, Windows' last write time)
};

// An open file closed when it goes out of scope; movable, not copyable.
class File {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    explicit operator bool() const { return handle_ != kNone; }
    void Close() noexcept;

    FileStatus Status() const;
    FileIdentity Identity() const { return Status().id; }
    std::uint64_t Size() const { return Status().size; }

    // Up to size bytes from the current position; 0 only at the end.
    std::size_t ReadSome(void* into, std::size_t size);
    // Up to size bytes from offset, leaving the position; 0 only at the end.
    std::size_t ReadAt(void* into, std::size_t size, std::uint64_t offset) const;
    // Every byte from offset 0 to the end, whatever the position.
    std::string ReadAll() const;
    // All of bytes, at the current position or at offset. A write that makes
    // no progress without an error is a full disk (ErrorKind::NoSpace).
    void WriteAll(std::string_view bytes);
    void WriteAllAt(std::string_view bytes, std::uint64_t offset);
    void Truncate(std::uint64_t size);
    // Every byte and what is needed to find them on disk; FlushData may skip
    // times that do not matter for reading the file back.
    void Flush();
    void FlushData();

    // An exclusive lock on the whole file, advisory on both systems (flock
    // on POSIX; on Windows LockFileEx of one byte far past any end, as a lock
    // of the bytes themselves would fail other programs' reads): Lock waits
    // for it, TryLock is false at once when another open file holds it.
    // Given back by Unlock or when the file closes.
    void Lock();
    bool TryLock();
    void Unlock();

    // Drops what the system has cached of the file, as far as it lets a
    // program, so that a read after this reads what the disk holds (POSIX's
    // posix_fadvise); Windows keeps its cache coherent and offers no such
    // call for a file opened the ordinary way.
    void ForgetCachedPages() noexcept;

    // Gives the file the permissions a file created in the ordinary way
    // would have (0666 less the umask); Windows inherits them instead.
    void TakeDefaultPermissions();

    // The system's handle (a file descriptor, a HANDLE), still owned by this
    // object; for code that still calls the system itself.
    std::intptr_t NativeHandle() const { return handle_; }
    // Takes over a handle the system gave, which this object then closes.
    static File Adopt(std::intptr_t native) {
        File file;
        file.handle_ = native;
        return file;
    }

private:
    static constexpr std::intptr_t kNone = -1; // also INVALID_HANDLE_VALUE
    std::intptr_t handle_ = kNone;
};

// Opens an existing regular file for reading without ever waiting: a FIFO
// without a writer or a device is refused at once (ErrorKind::NotRegular),
// not waited on. Links are followed. On Windows the file stays open to
// every other reader, writer and rename, so the game keeps its own handle.
File OpenForReading(const std::filesystem::path& path);

// What a path leads to: with followLinks the file every link leads to (a
// dangling link is NotFound), else the name itself, a link as a link.
FileStatus PathStatus(const std::filesystem::path& path, bool followLinks);

// What path leads to, links followed, when it is looked up as a process
// whose root folder is root looks it up: an absolute link and ".." stay
// below root (Linux's RESOLVE_IN_ROOT), so that a path another process names
// can be read through its /proc/PID/root, its mounts included. Where the
// system has no such lookup (and on Windows): root and path joined.
FileStatus PathStatusBelow(const std::filesystem::path& root, const std::filesystem::path& path);

// The full path of what path leads to, every link followed and no "." or
// ".." left (POSIX's realpath; on Windows the final path of an open handle,
// in the ordinary form). Throws SystemError, NotFound for a missing name.
std::filesystem::path ResolvedPath(const std::filesystem::path& path);

// Removes the name of a file, false when it could not be: for clean-up that
// has nothing better to do about a failure.
bool RemoveFile(const std::filesystem::path& path) noexcept;

// A path as text, as the names inside a Folder are: its bytes on POSIX,
// UTF-8 on Windows; and the path that text names.
std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathOfText(std::string_view text);

// Creates a new file for writing, failing with ErrorKind::Exists when the
// name is taken by anything, a dangling link included. Ordinary permissions.
File CreateNewFile(const std::filesystem::path& path);

// Gives to what from is: its owner and group, its permission bits, its ACLs
// and extended attributes (but those the system says are never copied).
// False when some of that cannot be given; then to may hold part of it.
// On Windows the owner and ACL are kept by Folder::RenameOver itself
// (ReplaceFileW), and this gives the hidden, system and archive attributes;
// not read-only, which would keep the copy from being replaced in turn.
bool CopyOwnerAndAttributes(const File& from, File& to);

// Copies every byte of from into to from offset 0, to then ending there: a
// shared copy where the file system offers one, else a copy in the kernel,
// else through a buffer (on Windows always: CopyFileExW copies names, not
// open files).
void CopyFileBytes(const File& from, File& to);

// Flushes a folder, so that names made or changed in it survive a power cut.
// On Windows only checks that it is a folder: NTFS journals names, and a
// folder's handle could be flushed only with backup rights.
void FlushFolder(const std::filesystem::path& folder);

} // namespace velmoria::platform
