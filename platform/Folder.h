#pragma once
// An open folder, and the names in it reached through it rather than by a
// path, so that a name swapped for a link meanwhile is never followed. On
// Windows the folder is held without delete sharing, so neither it nor a
// folder above it can be renamed while it is open; names in it are reached
// by its path, a link found on the way is refused, and names are UTF-8.

#include "platform/File.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmoria::platform {

// The longest name of one file this program makes, in bytes: what every
// file system it meets takes (255 is POSIX's NAME_MAX on Linux, and fewer
// UTF-16 units than Windows allows).
inline constexpr std::size_t kLongestName = 255;

// Whether a folder is the user's own, for the folders a program keeps its
// files in: who owns it and whether someone else may change what is in it.
struct FolderOwnership {
    bool byUser = false;   // this process's user owns it
    bool bySystem = false; // root; LocalSystem, Administrators or TrustedInstaller
    // Someone but the owner may add, remove or rename names in it: the
    // group or others have write permission; on Windows an entry of the
    // access list lets another account.
    bool othersMayWrite = false;
    std::string owner;  // as a message names it: "alice (uid 1001)"
    std::string access; // what lets others write, for a message: "mode 0775"
};

// This process's user as FolderOwnership::owner names one: "bob (uid 1000)".
std::string ThisUserName();

struct FolderEntry {
    std::string name; // as the bytes the file system holds
    FileKind kind = FileKind::Other;
};

class Folder {
public:
    Folder() = default;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    explicit operator bool() const { return handle_ != kNone; }

    // The folder a path leads to, links followed.
    static Folder Open(const std::filesystem::path& path);

    FileStatus Status() const;

    // Every name but "." and "..", in the file system's order, with what
    // each is (a link as a link); no more than most of them, the first the
    // listing gives, for a folder whose size is not ours to choose.
    std::vector<FolderEntry> Entries(std::size_t most = SIZE_MAX) const;
    // What the name is, the name itself when it is a link; NotFound throws.
    FileStatus StatusOf(const std::string& name) const;
    bool Has(const std::string& name) const;

    // A sub-folder; a link there is refused (ErrorKind::Link), or followed
    // with followLinks, for a path the caller trusts as given.
    Folder OpenFolder(const std::string& name, bool followLinks = false) const;
    // Its owner, and whether others may change it.
    FolderOwnership Ownership() const;
    // Makes a sub-folder only this user may enter; false when the name was
    // taken already.
    bool MakeFolder(const std::string& name) const;

    // An existing regular file here, for reading, or reading and writing;
    // a link there is refused (ErrorKind::Link), a FIFO or device too
    // (ErrorKind::NotRegular), without waiting on it.
    File OpenForReading(const std::string& name) const;
    File OpenForWriting(const std::string& name) const;
    // A new file only this user may read, for reading and writing; fails
    // with ErrorKind::Exists when the name is taken, a link included.
    File CreateExclusive(const std::string& name) const;
    // A new file of prefix and suffixLength random letters and digits, made
    // as CreateExclusive does; name is set to the name it got.
    File CreateTemporary(const std::string& prefix, std::size_t suffixLength,
                         std::string& name) const;

    // Moves name here to newName in to, replacing what newName held. On
    // Windows the replaced file keeps its ACL, attributes and creation time
    // (ReplaceFileW); a read-only one is refused (ErrorKind::AccessDenied),
    // one another program holds open without delete sharing too
    // (ErrorKind::InUse), and both files are left as they were.
    void RenameOver(const std::string& name, const Folder& to, const std::string& newName) const;
    // Throws what RenameOver would refuse for the file name here before
    // anything is moved: on Windows a read-only one (ErrorKind::AccessDenied)
    // and one another program holds open without delete sharing
    // (ErrorKind::InUse), found by opening it for deletion; on POSIX,
    // where neither stops a rename, nothing.
    void CheckReplaceable(const std::string& name) const;
    // The same for the file this process has open as file, a temporary it
    // wrote: on POSIX it stays open, its lock keeping other saves' clean-up
    // of temporaries off it to the end; on Windows it is closed first, as
    // ReplaceFileW refuses a replacement another handle may write.
    void RenameOver(File& file, const std::string& name, const Folder& to,
                    const std::string& newName) const;
    // Gives the file name here a second name, newName in to; ErrorKind::Exists
    // when newName is taken.
    void HardLink(const std::string& name, const Folder& to, const std::string& newName) const;
    // Removes the name of a regular file; anything else there is refused
    // (ErrorKind::NotRegular), and a missing name throws NotFound.
    void UnlinkFile(const std::string& name) const;

    // Names made or changed here survive a power cut once this returns.
    void Flush() const;

    std::intptr_t NativeHandle() const { return handle_; }

private:
    friend void WatchTemporary(const Folder& folder, const std::string& name);
    static constexpr std::intptr_t kNone = -1;
    explicit Folder(std::intptr_t handle, std::filesystem::path path = {})
        : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_ = kNone;
    // Windows: the full path the folder was opened by, which names inside it
    // are reached through (unused on POSIX).
    std::filesystem::path path_;
};

// Opens root (links followed: the caller trusts it), then each part of
// relative in turn from there, never following a link planted on the way
// (ErrorKind::Link; a junction is one on Windows). Every level, root
// included, must be this user's or the system's and writable by no other
// user, unless it is the system's and sticky, as /tmp is (ErrorKind::Unsafe
// otherwise). On Windows the owner is the security descriptor's (this
// user, LocalSystem, Administrators or TrustedInstaller), and no entry of
// the access list may let another account add, remove or take over names.
// With create, missing parts are made, for this user alone (on Windows
// with the access list inherited from the level above). relative must not
// hold ".." or a root.
Folder OpenFolderChain(const std::filesystem::path& root, const std::filesystem::path& relative,
                       bool create);

// Takes every right on the folder from all but its owner, where this user
// may; false when not (ignored by callers that check the folder after).
// On Windows nothing: a folder there keeps the access list it inherits.
bool RestrictToOwner(const std::filesystem::path& folder) noexcept;

} // namespace velmoria::platform
