#pragma once
// What makes one `edit` run a single step against other runs of the tool:
// an exclusive lock on the save held from reading to replacing it, and the
// checks of the file an edit may be written to.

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

// An -o value: empty is a usage error (an unset shell variable, say).
void CheckOutputName(const std::string& value);

} // namespace velmoria::cli
