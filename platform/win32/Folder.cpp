#include "platform/Folder.h"

#include "platform/win32/Native.h"

#include <stdexcept>
#include <utility>

namespace velmoria::platform {

using win32::Check;
using win32::Handle;
using win32::Refusal;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A folder is held without delete sharing: while it is open, no one can
// rename or remove it, nor any folder above it, so the path it is reached
// by keeps leading to it and names inside can be reached by path.
constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;

// The path the system gives an open handle, "\\?\" form; empty where the
// system cannot say (Wine's call stops at MAX_PATH).
std::wstring FinalPathOf(HANDLE handle) {
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(
        handle, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    if (length == 0 || length >= path.size()) {
        return {};
    }
    path.resize(length);
    return path;
}

// The full path a folder is opened by, in the "\\?\" form so that every
// length works.
std::wstring FullPath(const std::filesystem::path& path) {
    std::wstring name = win32::Native(path);
    if (name.rfind(L"\\\\?\\", 0) == 0 || name.rfind(L"\\\\.\\", 0) == 0) {
        return name;
    }
    const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    Check(size != 0);
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(name.c_str(), size, full.data(), nullptr));
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

// One name inside the folder; a name that would reach elsewhere is none.
std::wstring Inside(const std::filesystem::path& folder, const std::string& name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\:") != std::string::npos) {
        throw Refusal(ERROR_INVALID_NAME, ErrorKind::NotFound);
    }
    const std::wstring wide = win32::Wide(name);
    // The folder's path has the "\\?\" prefix, which would keep a name
    // the system otherwise changes.
    win32::CheckKeptName(wide);
    std::wstring path = folder.native();
    if (path.empty() || path.back() != L'\\') {
        path += L'\\';
    }
    return path + wide;
}

// The name is a symbolic link or junction, as its folder's listing says:
// the attributes and tag of the name itself, not of where it leads.
bool IsLinkName(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, 0);
    Check(search != INVALID_HANDLE_VALUE);
    ::FindClose(search);
    return win32::IsNameSurrogate(found.dwFileAttributes, found.dwReserved0);
}

// The name itself, a link as the link: what StatusOf and the checks see.
HANDLE OpenPoint(const std::wstring& path, DWORD access, DWORD share) {
    return ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A link where none may be followed: the attributes before opening (all
// that Wine shows of a Unix link), the opened point's own tag, and the path
// the opened handle has, which differs from the one asked for when the
// open went through a link after all.
bool LeadsElsewhere(const std::wstring& asked, HANDLE opened) {
    const std::wstring got = FinalPathOf(opened);
    if (got.empty()) {
        return false; // the other two checks stand alone then
    }
    return ::CompareStringOrdinal(asked.c_str(), static_cast<int>(asked.size()), got.c_str(),
                                  static_cast<int>(got.size()), TRUE) != CSTR_EQUAL;
}

// The user's own "do not change", which Windows keeps anything from
// replacing; said as what it is rather than as a denied access.
SystemError ReadOnlyRefusal() {
    return SystemError(ERROR_ACCESS_DENIED, ErrorKind::AccessDenied,
                       "The file is read-only; clear its read-only attribute to save over it");
}

SystemError LinkRefusal() {
    return Refusal(ERROR_CANT_RESOLVE_FILENAME, ErrorKind::Link);
}

// An existing regular file here, never through a link, never a device.
File OpenRegular(const std::filesystem::path& folder, const std::string& name, DWORD access) {
    const std::wstring path = Inside(folder, name);
    if (IsLinkName(path)) {
        throw LinkRefusal();
    }
    File file = File::Adopt(
        win32::Owned(::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    if (!file) {
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw Refusal(ERROR_DIRECTORY_NOT_SUPPORTED, ErrorKind::NotRegular);
        }
        throw SystemError(static_cast<std::int64_t>(error));
    }
    const FileStatus status = file.Status();
    if (status.kind == FileKind::Link || LeadsElsewhere(path, Handle(file.NativeHandle()))) {
        throw LinkRefusal();
    }
    if (status.kind != FileKind::Regular) {
        throw Refusal(ERROR_BAD_FILE_TYPE, ErrorKind::NotRegular);
    }
    return file;
}

FileKind KindOfFound(const WIN32_FIND_DATAW& found) {
    if (win32::IsNameSurrogate(found.dwFileAttributes, found.dwReserved0)) {
        return FileKind::Link;
    }
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileKind::Folder;
    }
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return FileKind::Device;
    }
    return FileKind::Regular;
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

Folder::Folder(Folder&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (handle_ != kNone) {
            ::CloseHandle(Handle(handle_));
        }
        handle_ = std::exchange(other.handle_, kNone);
        path_ = std::move(other.path_);
    }
    return *this;
}

Folder::~Folder() {
    if (handle_ != kNone) {
        ::CloseHandle(Handle(handle_));
    }
}

Folder Folder::Open(const std::filesystem::path& path) {
    const std::wstring full = FullPath(path);
    HANDLE handle = ::CreateFileW(full.c_str(), kFolderAccess, kFolderShare, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    Check(handle != INVALID_HANDLE_VALUE);
    // Where a link was followed, names inside are reached by where it led.
    const std::wstring resolved = FinalPathOf(handle);
    Folder folder(win32::Owned(handle), resolved.empty() ? full : resolved);
    if (folder.Status().kind != FileKind::Folder) {
        throw Refusal(ERROR_DIRECTORY, ErrorKind::NotFolder);
    }
    return folder;
}

FileStatus Folder::Status() const {
    return win32::StatusOf(Handle(handle_));
}

std::vector<FolderEntry> Folder::Entries(std::size_t most) const {
    const std::wstring pattern = Inside(path_, "*");
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    Check(search != INVALID_HANDLE_VALUE);
    std::vector<FolderEntry> entries;
    DWORD error = ERROR_NO_MORE_FILES;
    while (entries.size() < most) {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            entries.push_back({win32::Utf8(name), KindOfFound(found)});
        }
        if (::FindNextFileW(search, &found) == 0) {
            error = ::GetLastError();
            break;
        }
    }
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        throw SystemError(static_cast<std::int64_t>(error));
    }
    return entries;
}

FileStatus Folder::StatusOf(const std::string& name) const {
    const std::wstring path = Inside(path_, name);
    const bool link = IsLinkName(path);
    HANDLE point = OpenPoint(path, FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll);
    Check(point != INVALID_HANDLE_VALUE);
    FileStatus status;
    try {
        status = win32::StatusOf(point);
    } catch (...) {
        ::CloseHandle(point);
        throw;
    }
    ::CloseHandle(point);
    if (link) {
        status.kind = FileKind::Link;
    }
    return status;
}

bool Folder::Has(const std::string& name) const {
    if (::GetFileAttributesW(Inside(path_, name).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (IsMissing(::GetLastError())) {
        return false;
    }
    throw LastSystemError();
}

Folder Folder::OpenFolder(const std::string& name, bool followLinks) const {
    const std::wstring path = Inside(path_, name);
    if (followLinks) {
        HANDLE handle = ::CreateFileW(path.c_str(), kFolderAccess, kFolderShare, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        Check(handle != INVALID_HANDLE_VALUE);
        const std::wstring resolved = FinalPathOf(handle);
        Folder folder(win32::Owned(handle), resolved.empty() ? path : resolved);
        if (folder.Status().kind != FileKind::Folder) {
            throw Refusal(ERROR_DIRECTORY, ErrorKind::NotFolder);
        }
        return folder;
    }
    if (IsLinkName(path)) {
        throw LinkRefusal();
    }
    HANDLE handle = OpenPoint(path, kFolderAccess, kFolderShare);
    Check(handle != INVALID_HANDLE_VALUE);
    Folder folder(win32::Owned(handle), path);
    const FileKind kind = folder.Status().kind;
    if (kind == FileKind::Link || LeadsElsewhere(path, handle)) {
        throw LinkRefusal();
    }
    if (kind != FileKind::Folder) {
        throw Refusal(ERROR_DIRECTORY, ErrorKind::NotFolder);
    }
    return folder;
}

FolderOwnership Folder::Ownership() const {
    const HANDLE handle = Handle(handle_);
    FolderOwnership ownership;
    ownership.byUser = win32::OwnedByUser(handle);
    ownership.bySystem = win32::OwnedBySystem(handle);
    ownership.othersMayWrite = win32::OthersMayChange(handle);
    ownership.owner = win32::OwnerName(handle);
    ownership.access = "its access list";
    return ownership;
}

std::string ThisUserName() {
    return win32::UserName();
}

// The new folder inherits its parent's access list: in the user's profile,
// where the data folder is, that is the user's and the system's alone.
bool Folder::MakeFolder(const std::string& name) const {
    if (::CreateDirectoryW(Inside(path_, name).c_str(), nullptr) != 0) {
        return true;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        return false;
    }
    throw LastSystemError();
}

File Folder::OpenForReading(const std::string& name) const {
    return OpenRegular(path_, name, GENERIC_READ);
}

File Folder::OpenForWriting(const std::string& name) const {
    return OpenRegular(path_, name, GENERIC_READ | GENERIC_WRITE);
}

// As MakeFolder: the access list is the folder's.
File Folder::CreateExclusive(const std::string& name) const {
    File file = File::Adopt(win32::Owned(
        ::CreateFileW(Inside(path_, name).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    Check(static_cast<bool>(file));
    return file;
}

// ReplaceFileW keeps the replaced file's access list, attributes and
// creation time, which a rename would take from the new file instead; it
// needs a file to replace, and some file systems lack it. MoveFileExW is
// then the rename, atomic within one volume.
void Folder::RenameOver(const std::string& name, const Folder& to,
                        const std::string& newName) const {
    const std::wstring from = Inside(path_, name);
    const std::wstring into = Inside(to.path_, newName);
    const DWORD attributes = ::GetFileAttributesW(into.c_str());
    // The user's own "do not change": Windows refuses to replace such a
    // file, and so does this on every system that would not.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw ReadOnlyRefusal();
    }
    // Hidden and system are the user's too; the rename takes the new file's,
    // and Wine's ReplaceFileW drops them: given back after either.
    const auto keepAttributes = [&] {
        constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kKept) == 0) {
            return;
        }
        const DWORD now = ::GetFileAttributesW(into.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && (now & attributes & kKept) != (attributes & kKept)) {
            ::SetFileAttributesW(into.c_str(),
                                 (now & ~FILE_ATTRIBUTE_NORMAL) | (attributes & kKept));
        }
    };
    DWORD replaceError = 0;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        if (::ReplaceFileW(into.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                           nullptr, nullptr) != 0) {
            keepAttributes();
            return;
        }
        replaceError = ::GetLastError();
    }
    if (::MoveFileExW(from.c_str(), into.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        keepAttributes();
        return;
    }
    const SystemError moveError = LastSystemError();
    // Another program holding the file without delete sharing shows as a
    // sharing violation in one call and as "access denied" in the other.
    if (KindOf(replaceError) == ErrorKind::InUse && moveError.Kind() != ErrorKind::InUse) {
        throw SystemError(replaceError);
    }
    throw moveError;
}

// ReplaceFileW opens the replaced file for deletion; a program holding it
// without delete sharing refuses that open to everyone.
void Folder::CheckReplaceable(const std::string& name) const {
    const std::wstring path = Inside(path_, name);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw ReadOnlyRefusal();
    }
    HANDLE handle = ::CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    Check(handle != INVALID_HANDLE_VALUE);
    ::CloseHandle(handle);
}

// Between the close and the move another save's clean-up could take the
// temporary for a leftover and remove it; the move then fails, and the save
// with it, with nothing lost.
void Folder::RenameOver(File& file, const std::string& name, const Folder& to,
                        const std::string& newName) const {
    file.Close();
    RenameOver(name, to, newName);
}

void Folder::HardLink(const std::string& name, const Folder& to, const std::string& newName) const {
    Check(::CreateHardLinkW(Inside(to.path_, newName).c_str(), Inside(path_, name).c_str(),
                            nullptr) != 0);
}

void Folder::UnlinkFile(const std::string& name) const {
    if (StatusOf(name).kind != FileKind::Regular) {
        throw Refusal(ERROR_BAD_FILE_TYPE, ErrorKind::NotRegular);
    }
    Check(::DeleteFileW(Inside(path_, name).c_str()) != 0);
}

// NTFS journals names made and changed; see FlushFolder.
void Folder::Flush() const {}

Folder OpenFolderChain(const std::filesystem::path& root, const std::filesystem::path& relative,
                       bool create) {
    if (relative.has_root_path()) {
        throw std::invalid_argument("a folder chain goes down from its root only");
    }
    Folder folder = Folder::Open(root);
    std::filesystem::path shown = root;
    const auto check = [&] {
        const std::string why = win32::UnsafeReason(Handle(folder.NativeHandle()));
        if (!why.empty()) {
            throw SystemError(ERROR_ACCESS_DENIED, ErrorKind::Unsafe,
                              "\"" + win32::Utf8(shown.native()) + "\" " + why);
        }
    };
    check();
    for (const std::filesystem::path& part : relative) {
        const std::string name = win32::Utf8(part.native());
        if (name.empty()) {
            continue; // after a final separator
        }
        if (name == "." || name == "..") {
            throw std::invalid_argument("a folder chain goes down from its root only");
        }
        shown /= part;
        if (create) {
            folder.MakeFolder(name);
        }
        try {
            folder = folder.OpenFolder(name);
        } catch (const SystemError& error) {
            if (error.Kind() == ErrorKind::Link) {
                throw SystemError(ERROR_CANT_RESOLVE_FILENAME, ErrorKind::Link,
                                  "\"" + win32::Utf8(shown.native()) +
                                      "\" is a symbolic link or junction");
            }
            throw;
        }
        check();
    }
    return folder;
}

// A folder made here inherits the access list of the one above it, which
// in the user's profile is theirs and the system's alone.
bool RestrictToOwner(const std::filesystem::path&) noexcept {
    return true;
}

} // namespace velmoria::platform
