// Folders by identity: the one a path leads to, here or below another
// process's root.

#include "games/linux/FolderLookup.h"

#include "platform/SystemError.h"

#include <algorithm>

namespace velmoria::games::running {
namespace fs = std::filesystem;
using platform::FileIdentity;

bool IsWithin(const fs::path& path, const fs::path& root) {
    auto r = root.begin();
    for (auto p = path.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) {
            return false;
        }
    }
    return true;
}

bool Has(const std::vector<FileIdentity>& ids, const FileIdentity& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void AddOnce(std::vector<FileIdentity>& ids, const FileIdentity& id) {
    if (!Has(ids, id)) {
        ids.push_back(id);
    }
}

namespace {

std::optional<FileIdentity> FolderIn(const platform::FileStatus& status) {
    if (status.kind != platform::FileKind::Folder) {
        return std::nullopt;
    }
    return status.id;
}

} // namespace

// The folder a path leads to here, links followed; none for anything else.
std::optional<FileIdentity> FolderAt(const fs::path& path) {
    try {
        return FolderIn(platform::PathStatus(path, true));
    } catch (const platform::SystemError&) {
        return std::nullopt;
    }
}

// The folder a path leads to as the process whose root is root sees it.
std::optional<FileIdentity> FolderBelow(const std::string& root, const fs::path& path) {
    try {
        return FolderIn(platform::PathStatusBelow(root, path));
    } catch (const platform::SystemError&) {
        return std::nullopt;
    }
}

} // namespace velmoria::games::running
