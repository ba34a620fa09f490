#pragma once
// The tool's hold on a save it edits: the core's EditLock, waited on as
// long as another edit keeps it, failing as a command.

#include "document/EditLock.h"

#include <optional>
#include <string>

namespace velmoria::cli {

class EditLock {
public:
    // Throws CommandFailure naming the file when it cannot be opened.
    explicit EditLock(const std::string& path);
    const FileIdentity& Locked() const { return lock_->Locked(); }

private:
    std::optional<velmoria::EditLock> lock_;
};

} // namespace velmoria::cli
