#pragma once
// What every part of the Windows implementation shares: UTF-8 and UTF-16
// names, paths in the form the wide calls take, the last error thrown, and
// what a handle is in the platform's own terms.

#include "platform/File.h"
#include "platform/SystemError.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Codes newer than the mingw-w64 headers Debian 12 ships.
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif
#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif
#ifndef ERROR_REPARSE_POINT_ENCOUNTERED
#define ERROR_REPARSE_POINT_ENCOUNTERED 4395L
#endif

namespace velmoria::platform::win32 {

// Names cross the platform's interface as UTF-8; the system holds UTF-16.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The path as CreateFileW and the other wide calls take it: separators made
// "\", and a long absolute path (one MAX_PATH would cut) given the "\\?\"
// prefix, made absolute and normal first since that prefix turns off the
// system's own clean-up of "." and "..". A path CheckKeptPath refuses is
// refused here.
std::wstring Native(const std::filesystem::path& path);

// Refuses (SystemError, ERROR_INVALID_NAME, its reason in words) a path
// whose meaning Windows changes on the way: a component that is a device
// name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9 and LPT1-9, their
// digits also as the superscripts 1, 2 and 3; any letter case, with any
// extension, blanks before it), which opens the device instead of a file,
// or one that ends in a dot or a blank, which the system drops, so that the
// name reached is another one; made with the "\\?\" prefix (as names in
// a Folder are), it would be a file most programs cannot open or delete.
// A path given in the "\\?\" or "\\.\" form says exactly what it names
// and is let through; so are "." and "..".
void CheckKeptPath(std::wstring_view path);
// The same for one name inside a folder.
void CheckKeptName(std::wstring_view name);

inline HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}
inline std::intptr_t Owned(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// A handle closed on every way out of a function; some calls fail with
// null, others with INVALID_HANDLE_VALUE, and neither is closed.
struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

inline void Check(bool ok) {
    if (!ok) {
        throw LastSystemError();
    }
}

// A refusal no system call made, worded with the system's text of code.
SystemError Refusal(DWORD code, ErrorKind kind);

// What the file behind handle is. A reparse point that stands for another
// name (a symbolic link, a junction) is a Link when the handle was opened
// on the point itself.
FileStatus StatusOf(HANDLE handle);

// A FILETIME (100 ns since 1601) as seconds since 1970: any value fits.
FileTime FileTimeOf(const FILETIME& time);

// A symbolic link or junction, as opposed to the reparse points that are
// still plain files (cloud placeholders, deduplicated files).
bool IsNameSurrogate(DWORD attributes, DWORD tag);

// The handle's file or folder is owned by this process's user (or by the
// owner the user's token gives new files, as an elevated administrator's
// are the Administrators group's).
bool OwnedByUser(HANDLE handle);

} // namespace velmoria::platform::win32

namespace velmoria::platform::win32 {

// Owned by LocalSystem, the Administrators group or TrustedInstaller, which
// own the system's folders and are trusted as root is on POSIX.
bool OwnedBySystem(HANDLE handle);

// Another account may add, remove or rename names in the folder, or take
// it over, by an entry of its access list (or it has none).
bool OthersMayChange(HANDLE folder);

// The owner of what handle is, and this process's user, as messages name
// them: "DOMAIN\name", or the SID where no name is found.
std::string OwnerName(HANDLE handle);
std::string UserName();

// Why another user could change what is in the folder behind handle: empty
// when it is this user's or the system's and no one else may write in it.
std::string UnsafeReason(HANDLE folder);

} // namespace velmoria::platform::win32
