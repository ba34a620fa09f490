#include "platform/File.h"

#include "platform/win32/Native.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace velmoria::platform {

using win32::Check;
using win32::Handle;

namespace {

// The game keeps its save open while it runs; sharing every access lets it
// go on reading, writing and even renaming it while the editor has it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One call reads or writes at most this much: the calls count in DWORDs.
constexpr std::size_t kMostAtOnce = 1u << 30;

// A lock of this one byte, far past the end of any save, stands for a lock
// of the whole file: Windows locks are mandatory, and a lock of the bytes
// themselves would make the game's own reads of its save fail meanwhile.
constexpr std::uint64_t kLockByte = std::uint64_t{1} << 62;

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// A positioned call through OVERLAPPED moves a synchronous handle's file
// pointer too; put back what the interface promises to leave.
class KeepPosition {
public:
    explicit KeepPosition(HANDLE handle) : handle_(handle) {
        ok_ = ::SetFilePointerEx(handle_, LARGE_INTEGER{}, &at_, FILE_CURRENT) != 0;
    }
    ~KeepPosition() {
        if (ok_) {
            ::SetFilePointerEx(handle_, at_, nullptr, FILE_BEGIN);
        }
    }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;

private:
    HANDLE handle_;
    LARGE_INTEGER at_{};
    bool ok_ = false;
};

// The end of a pipe or of the file, which ReadFile words as errors.
bool IsEnd(DWORD error) {
    return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE;
}

std::size_t Read(HANDLE handle, void* into, std::size_t size, OVERLAPPED* at) {
    DWORD got = 0;
    if (::ReadFile(handle, into, static_cast<DWORD>(std::min(size, kMostAtOnce)), &got, at) == 0) {
        const DWORD error = ::GetLastError();
        if (IsEnd(error)) {
            return 0;
        }
        throw SystemError(static_cast<std::int64_t>(error));
    }
    return got;
}

// Hands every byte to WriteFile, at offset when one is given. A write that
// takes nothing without an error: the disk is full.
void WriteEvery(HANDLE handle, std::string_view bytes, const std::uint64_t* offset) {
    std::uint64_t done = 0;
    while (done < bytes.size()) {
        const std::size_t size = std::min<std::size_t>(bytes.size() - done, kMostAtOnce);
        OVERLAPPED at = At(offset != nullptr ? *offset + done : 0);
        DWORD wrote = 0;
        Check(::WriteFile(handle, bytes.data() + done, static_cast<DWORD>(size), &wrote,
                          offset != nullptr ? &at : nullptr) != 0);
        if (wrote == 0) {
            throw SystemError(ERROR_DISK_FULL);
        }
        done += wrote;
    }
}

} // namespace

void File::Close() noexcept {
    if (handle_ != kNone) {
        ::CloseHandle(Handle(handle_));
        handle_ = kNone;
    }
}

FileStatus File::Status() const {
    return win32::StatusOf(Handle(handle_));
}

std::size_t File::ReadSome(void* into, std::size_t size) {
    return Read(Handle(handle_), into, size, nullptr);
}

std::size_t File::ReadAt(void* into, std::size_t size, std::uint64_t offset) const {
    const KeepPosition keep(Handle(handle_));
    OVERLAPPED at = At(offset);
    return Read(Handle(handle_), into, size, &at);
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

void File::WriteAll(std::string_view bytes) {
    WriteEvery(Handle(handle_), bytes, nullptr);
}

void File::WriteAllAt(std::string_view bytes, std::uint64_t offset) {
    const KeepPosition keep(Handle(handle_));
    WriteEvery(Handle(handle_), bytes, &offset);
}

void File::Truncate(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (::SetFileInformationByHandle(Handle(handle_), FileEndOfFileInfo, &end, sizeof end) != 0) {
        return;
    }
    // Older file systems take only the file pointer's way.
    const KeepPosition keep(Handle(handle_));
    Check(::SetFilePointerEx(Handle(handle_), end.EndOfFile, nullptr, FILE_BEGIN) != 0 &&
          ::SetEndOfFile(Handle(handle_)) != 0);
}

// Windows has one flush, of the data and what finds it.
void File::Flush() {
    Check(::FlushFileBuffers(Handle(handle_)) != 0);
}

void File::FlushData() {
    Flush();
}

void File::Lock() {
    OVERLAPPED at = At(kLockByte);
    Check(::LockFileEx(Handle(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0);
}

bool File::TryLock() {
    OVERLAPPED at = At(kLockByte);
    if (::LockFileEx(Handle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &at) != 0) {
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return false;
    }
    throw SystemError(static_cast<std::int64_t>(error));
}

void File::Unlock() {
    OVERLAPPED at = At(kLockByte);
    Check(::UnlockFileEx(Handle(handle_), 0, 1, 0, &at) != 0);
}

// The system cache is one for every handle of a file; dropping it would
// need a handle opened unbuffered, with reads of whole sectors.
void File::ForgetCachedPages() noexcept {}

// A new file takes its access list from its folder; nothing to give.
void File::TakeDefaultPermissions() {}

File OpenForReading(const std::filesystem::path& path) {
    const std::wstring name = win32::Native(path);
    // Opening never waits: a pipe name without a server fails at once, and
    // a device is seen for what it is below.
    File file =
        File::Adopt(win32::Owned(::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file) {
        const DWORD error = ::GetLastError();
        // A folder opened as a file is "access denied"; say what it is.
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw win32::Refusal(ERROR_DIRECTORY_NOT_SUPPORTED, ErrorKind::NotRegular);
        }
        throw SystemError(static_cast<std::int64_t>(error));
    }
    if (file.Status().kind != FileKind::Regular) {
        throw win32::Refusal(ERROR_BAD_FILE_TYPE, ErrorKind::NotRegular);
    }
    return file;
}

FileStatus PathStatus(const std::filesystem::path& path, bool followLinks) {
    // Attributes and READ_CONTROL only: neither waits on a pipe nor needs
    // any sharing of whoever has the file open.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = ::CreateFileW(win32::Native(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                  kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    Check(handle != INVALID_HANDLE_VALUE);
    const File held = File::Adopt(win32::Owned(handle));
    return win32::StatusOf(handle);
}

FileStatus PathStatusBelow(const std::filesystem::path& root, const std::filesystem::path& path) {
    return PathStatus(root / path.relative_path(), true);
}

std::filesystem::path ResolvedPath(const std::filesystem::path& path) {
    HANDLE handle = ::CreateFileW(win32::Native(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    Check(handle != INVALID_HANDLE_VALUE);
    const File held = File::Adopt(win32::Owned(handle));
    std::wstring full(32768, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, full.data(), static_cast<DWORD>(full.size()),
                                               VOLUME_NAME_DOS);
    if (length == 0 || length >= full.size()) {
        // Wine's call stops at MAX_PATH: the full name without links resolved.
        length = ::GetFullPathNameW(win32::Native(path).c_str(), static_cast<DWORD>(full.size()),
                                    full.data(), nullptr);
        Check(length != 0 && length < full.size());
    }
    full.resize(length);
    // The ordinary form; win32::Native puts the prefix back where a path is long.
    if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        full = L"\\\\" + full.substr(8);
    } else if (full.rfind(L"\\\\?\\", 0) == 0) {
        full = full.substr(4);
    }
    return std::filesystem::path(full);
}

bool RemoveFile(const std::filesystem::path& path) noexcept {
    try {
        return ::DeleteFileW(win32::Native(path).c_str()) != 0;
    } catch (...) {
        return false; // a name no UTF-16 can hold
    }
}

File CreateNewFile(const std::filesystem::path& path) {
    // CREATE_NEW: neither a file that appeared meanwhile nor a link is
    // written through.
    File file = File::Adopt(win32::Owned(
        ::CreateFileW(win32::Native(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    Check(static_cast<bool>(file));
    return file;
}

// The owner and access list are the ones ReplaceFileW keeps for the name,
// and a new file inherits its folder's, as the old one did: what is left to
// give are the attributes the user sets. Read-only is not given: a
// read-only copy could not be replaced or removed in its turn, and a
// read-only file is never replaced in the first place (Folder::RenameOver).
bool CopyOwnerAndAttributes(const File& from, File& to) {
    constexpr DWORD kGiven = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO old{};
    FILE_BASIC_INFO now{};
    Check(::GetFileInformationByHandleEx(Handle(from.NativeHandle()), FileBasicInfo, &old,
                                         sizeof old) != 0 &&
          ::GetFileInformationByHandleEx(Handle(to.NativeHandle()), FileBasicInfo, &now,
                                         sizeof now) != 0);
    FILE_BASIC_INFO given{}; // times of 0 stay as they are
    given.FileAttributes = (now.FileAttributes & ~kGiven) | (old.FileAttributes & kGiven);
    if (given.FileAttributes == 0) {
        given.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    if (given.FileAttributes == now.FileAttributes) {
        return true;
    }
    return ::SetFileInformationByHandle(Handle(to.NativeHandle()), FileBasicInfo, &given,
                                        sizeof given) != 0;
}

// CopyFileExW copies between names, not open files; this copies between
// the handles the interface gives, through a buffer.
void CopyFileBytes(const File& from, File& to) {
    char buffer[1 << 16];
    std::uint64_t at = 0;
    for (;;) {
        const std::size_t n = from.ReadAt(buffer, sizeof buffer, at);
        if (n == 0) {
            break;
        }
        to.WriteAllAt(std::string_view(buffer, n), at);
        at += n;
    }
    to.Truncate(at);
}

// NTFS journals its metadata, so names made or changed survive a power cut
// without a flush of the folder; FlushFileBuffers on a folder's handle
// would need backup rights besides. What is checked is that it is a folder.
void FlushFolder(const std::filesystem::path& folder) {
    const DWORD attributes = ::GetFileAttributesW(win32::Native(folder).c_str());
    Check(attributes != INVALID_FILE_ATTRIBUTES);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw win32::Refusal(ERROR_DIRECTORY, ErrorKind::NotFolder);
    }
}

} // namespace velmoria::platform
