#pragma once
// What makes one `edit` run a single step against other runs of the tool:
// an exclusive lock on the save held from reading to replacing it.

#include "document/FileIdentity.h"

#include <string>

namespace velmoria::cli {

// An exclusive advisory lock (flock) on the file a name leads to. Taken
// again when the file was replaced while waiting for it, so the lock is
// always on the file the name holds once it is granted.
class EditLock {
public:
    // Throws CommandFailure naming the file when it cannot be opened.
    explicit EditLock(const std::string& path);
    const FileIdentity& Locked() const { return id_; }

private:
    UniqueFd fd_;
    FileIdentity id_;
};

} // namespace velmoria::cli
