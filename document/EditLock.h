#pragma once
// What makes one edit of a save a single step against every other edit of
// it, by the tool or the window: an exclusive lock on the save, held from
// the check that the file is still the one read to the rename that
// replaces it.

#include "document/FileIdentity.h"
#include "document/UserErrors.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmoria {

// Another edit held the lock for longer than the caller would wait.
class FileInUseError : public UserError {
public:
    using UserError::UserError;
};

// An exclusive lock (advisory on POSIX) on the file a name leads to. Taken
// again when the file was replaced while waiting for it, so the lock is
// always on the file the name holds once it is granted. A name that leads
// to no regular file (a FIFO, a device) gets no lock and no error: opening
// the save refuses it.
class EditLock {
public:
    // Waits as long as the holder keeps it when wait is empty, else at most
    // that long and then throws FileInUseError naming the file. Throws
    // UserError naming the file (as shown) when it cannot be opened; with a
    // wait, a name that leads nowhere is no error either (a save creates it,
    // and there is nothing to wait for).
    EditLock(const std::filesystem::path& path, std::string_view shown,
             std::optional<std::chrono::milliseconds> wait = std::nullopt);
    // The file locked; a zero identity when nothing was locked.
    const FileIdentity& Locked() const { return id_; }
    bool Held() const { return held_; }

private:
    platform::File file_;
    FileIdentity id_;
    bool held_ = false;
};

// What "in use" says, for the file as shown.
std::string FileInUseText(std::string_view shown);

} // namespace velmoria
