/*
 * Folder holds an open directory descriptor and works by name relative to it through the *at
 * calls, so each name is resolved inside the folder already opened rather than by a path looked up
 * again. Files opened or created here come back as File objects, and failures become SystemError
 * through Check, with Retry repeating calls a signal interrupted. OpenFolderChain opens a root and
 * then steps down one name at a time, optionally creating each level, and refuses any level
 * another user could change. Moves hand the descriptor over and leave kNone behind, so only one
 * Folder closes it.
 */
#include "platform/Folder.h"

#include "platform/posix/Retry.h"
#include "platform/posix/Status.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <utility>

namespace velmoria::platform {

using posix::Check;
using posix::Fd;
using posix::Retry;

namespace {

// Maps a readdir d_type to a FileKind; DT_UNKNOWN falls to Other here, and Entries then tries
// fstatat for the real kind.
FileKind KindOfEntry(unsigned char type) {
    switch (type) {
    case DT_REG:
        return FileKind::Regular;
    case DT_DIR:
        return FileKind::Folder;
    case DT_LNK:
        return FileKind::Link;
    case DT_FIFO:
        return FileKind::Fifo;
    case DT_CHR:
    case DT_BLK:
        return FileKind::Device;
    case DT_SOCK:
        return FileKind::Socket;
    default:
        return FileKind::Other;
    }
}

// A file opened by name here, refused unless it is a regular one; O_NONBLOCK
// so that a FIFO is seen for what it is rather than waited on.
File OpenRegularAt(int dirfd, const std::string& name, int access) {
    // O_NOFOLLOW makes a name that is a symbolic link fail rather than open its target.
    File file = File::Adopt(Retry([&] {
        return ::openat(dirfd, name.c_str(),
                        access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    // Throws the error openat left when the File came back empty.
    Check(static_cast<bool>(file));
    // The kind is taken from the opened file, not looked up again by name.
    if (file.Status().kind != FileKind::Regular) {
        throw posix::NotRegularError();
    }
    // O_NONBLOCK is cleared once the file is known to be regular, so later reads and writes on it
    // block as usual.
    const int fd = Fd(file.NativeHandle());
    const int flags = ::fcntl(fd, F_GETFL);
    Check(flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0);
    return file;
}

// Gives e.g. "root (uid 0)", or "user (uid 4242)" when the password database has no entry for
// 4242.
std::string UserNameOf(uid_t uid) {
    std::string text;
    if (const passwd* pw = ::getpwuid(uid); pw != nullptr && pw->pw_name != nullptr) {
        text = pw->pw_name;
        text += " (uid ";
    } else {
        text = "user (uid ";
    }
    return text + std::to_string(uid) + ")";
}

} // namespace

std::string ThisUserName() {
    return UserNameOf(::geteuid());
}

// The moved-from Folder keeps kNone, so its destructor closes nothing.
Folder::Folder(Folder&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    // Without this check a self-move would close the descriptor it then keeps.
    if (this != &other) {
        if (handle_ != kNone) {
            ::close(Fd(handle_));
        }
        handle_ = std::exchange(other.handle_, kNone);
        path_ = std::move(other.path_);
    }
    return *this;
}

Folder::~Folder() {
    if (handle_ != kNone) {
        ::close(Fd(handle_));
    }
}

// O_DIRECTORY makes a path to anything but a folder fail with ENOTDIR; a link to a folder is
// followed here.
Folder Folder::Open(const std::filesystem::path& path) {
    const int fd = Retry([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    Check(fd >= 0);
    return Folder(fd);
}

FileStatus Folder::Status() const {
    struct stat st {};
    Check(::fstat(Fd(handle_), &st) == 0);
    return posix::StatusOf(st);
}

// Lists up to most names in readdir order, without "." and ".."; a most of 0 gives an empty list
// without reading.
std::vector<FolderEntry> Folder::Entries(std::size_t most) const {
    // A listing of its own: reading moves a position the folder's own
    // descriptor must not share.
    const int listed = ::openat(Fd(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(listed >= 0);
    // Once fdopendir succeeds, closedir releases listed; on failure it is closed by hand.
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        // Taken before close, which may change errno.
        const SystemError error = LastSystemError();
        ::close(listed);
        throw error;
    }
    std::vector<FolderEntry> entries;
    // readdir returns null both at the end and on an error; errno cleared before each call tells
    // the two apart.
    errno = 0;
    while (entries.size() < most) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            FolderEntry found{std::string(name), KindOfEntry(entry->d_type)};
            struct stat st {};
            // Some file systems leave the type out of the listing.
            if (entry->d_type == DT_UNKNOWN &&
                ::fstatat(Fd(handle_), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                found.kind = posix::KindOfMode(st.st_mode);
            }
            entries.push_back(std::move(found));
        }
        // Cleared again after a failed fstatat, so only readdir's error reaches the check below.
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        throw SystemError(error);
    }
    return entries;
}

// AT_SYMLINK_NOFOLLOW: a link's own status, not its target's.
FileStatus Folder::StatusOf(const std::string& name) const {
    struct stat st {};
    Check(::fstatat(Fd(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0);
    return posix::StatusOf(st);
}

bool Folder::Has(const std::string& name) const {
    struct stat st {};
    if (::fstatat(Fd(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return true;
    }
    // Only ENOENT means absent; any other failure, such as EACCES, throws instead of answering
    // false.
    if (errno == ENOENT) {
        return false;
    }
    throw LastSystemError();
}

Folder Folder::OpenFolder(const std::string& name, bool followLinks) const {
    const int fd = Retry([&] {
        return ::openat(Fd(handle_), name.c_str(),
                        O_RDONLY | O_DIRECTORY | (followLinks ? 0 : O_NOFOLLOW) | O_CLOEXEC);
    });
    if (fd < 0) {
        const SystemError error = LastSystemError();
        // O_DIRECTORY may win over O_NOFOLLOW and call a link "no folder".
        struct stat st {};
        // The extra fstatat runs only on this failure; a name that is itself a link becomes ELOOP,
        // which KindOf reports as Link.
        if (error.Kind() == ErrorKind::NotFolder &&
            ::fstatat(Fd(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            throw SystemError(ELOOP);
        }
        throw error;
    }
    return Folder(fd);
}

FolderOwnership Folder::Ownership() const {
    struct stat st {};
    Check(::fstat(Fd(handle_), &st) == 0);
    FolderOwnership ownership;
    ownership.byUser = st.st_uid == ::geteuid();
    // bySystem means owned by uid 0; othersMayWrite looks only at the group and other write bits,
    // not the sticky bit.
    ownership.bySystem = st.st_uid == 0;
    ownership.othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    ownership.owner = UserNameOf(st.st_uid);
    // With 07777 the special bits stay: st_mode 040755 gives "mode 0755", a sticky 041777 gives
    // "mode 1777".
    char mode[16];
    std::snprintf(mode, sizeof mode, "mode %04o", static_cast<unsigned>(st.st_mode & 07777));
    ownership.access = mode;
    return ownership;
}

bool Folder::MakeFolder(const std::string& name) const {
    // Returns false when name exists as anything, even a file; the umask narrows 0700 further.
    if (::mkdirat(Fd(handle_), name.c_str(), 0700) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    throw LastSystemError();
}

File Folder::OpenForReading(const std::string& name) const {
    return OpenRegularAt(Fd(handle_), name, O_RDONLY);
}

File Folder::OpenForWriting(const std::string& name) const {
    return OpenRegularAt(Fd(handle_), name, O_RDWR);
}

File Folder::CreateExclusive(const std::string& name) const {
    File file = File::Adopt(Retry([&] {
        // O_CREAT with O_EXCL fails with EEXIST when name exists, even as a dangling link.
        return ::openat(Fd(handle_), name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    Check(static_cast<bool>(file));
    return file;
}

void Folder::RenameOver(const std::string& name, const Folder& to,
                        const std::string& newName) const {
    Check(::renameat(Fd(handle_), name.c_str(), Fd(to.handle_), newName.c_str()) == 0);
}

void Folder::CheckReplaceable(const std::string&) const {}

// The open File is unused; the rename goes by name alone.
void Folder::RenameOver(File&, const std::string& name, const Folder& to,
                        const std::string& newName) const {
    RenameOver(name, to, newName);
}

void Folder::HardLink(const std::string& name, const Folder& to, const std::string& newName) const {
    Check(::linkat(Fd(handle_), name.c_str(), Fd(to.handle_), newName.c_str(), 0) == 0);
}

void Folder::UnlinkFile(const std::string& name) const {
    // StatusOf does not follow links, so a link is refused too; a missing name throws from
    // StatusOf.
    if (StatusOf(name).kind != FileKind::Regular) {
        throw posix::NotRegularError();
    }
    Check(::unlinkat(Fd(handle_), name.c_str(), 0) == 0);
}

void Folder::Flush() const {
    // fsync on the folder's descriptor makes names made, renamed or removed in it durable.
    Check(Retry([&] { return ::fsync(Fd(handle_)); }) == 0);
}

namespace {

// A level of the chain another user could change under this one.
void CheckLevel(const Folder& folder, const std::filesystem::path& shown) {
    // E.g. a folder of root's with mode 01777 passes; one of this user's with mode 0775 is
    // refused, as group members may write it.
    struct stat st {};
    Check(::fstat(Fd(folder.NativeHandle()), &st) == 0);
    const uid_t user = ::geteuid();
    const auto refuse = [&](const char* why) {
        throw SystemError(EPERM, ErrorKind::Unsafe, "\"" + shown.string() + "\" " + why);
    };
    if (st.st_uid != user && st.st_uid != 0) {
        refuse("belongs to another user");
    }
    // A sticky folder of the system's, as /tmp is, lets no one else replace
    // what is this user's in it.
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && !(st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0)) {
        refuse("may be written by other users");
    }
}

} // namespace

// relative names a path below root only; each part is opened inside the level above it, so "." and
// ".." are refused. With create, MakeFolder's false for an existing name is ignored and OpenFolder
// then finds out what it is.
Folder OpenFolderChain(const std::filesystem::path& root, const std::filesystem::path& relative,
                       bool create) {
    if (relative.has_root_path()) {
        throw std::invalid_argument("a folder chain goes down from its root only");
    }
    // The root itself is opened following links, then checked like every level.
    Folder folder = Folder::Open(root);
    std::filesystem::path shown = root;
    CheckLevel(folder, shown);
    for (const std::filesystem::path& part : relative) {
        const std::string name = part.string();
        if (name.empty()) {
            continue; // after a final "/"
        }
        if (name == "." || name == "..") {
            throw std::invalid_argument("a folder chain goes down from its root only");
        }
        shown /= part;
        if (create) {
            folder.MakeFolder(name);
        }
        try {
            // The assignment closes the level above once the one below is open.
            folder = folder.OpenFolder(name);
        } catch (const SystemError& error) {
            // A Link error is rethrown with the shown path in its message.
            if (error.Kind() == ErrorKind::Link) {
                throw SystemError(ELOOP, ErrorKind::Link,
                                  "\"" + shown.string() + "\" is a symbolic link");
            }
            throw;
        }
        CheckLevel(folder, shown);
    }
    return folder;
}

// chmod follows a link at the path; any failure answers false.
bool RestrictToOwner(const std::filesystem::path& folder) noexcept {
    return ::chmod(folder.c_str(), 0700) == 0;
}

} // namespace velmoria::platform
