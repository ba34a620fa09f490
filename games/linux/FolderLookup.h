#pragma once
// Folders by identity (device and inode), so that two paths to one folder,
// through links, bind mounts or another process's root, are known as one.

#include "platform/File.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmoria::games::running {

// Deeper than any real folder; ends a walk up that never reaches a root.
constexpr int kMaxDepth = 256;

// Whether path is root or below it, part by part (no look at the disk).
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& root);

bool Has(const std::vector<platform::FileIdentity>& ids, const platform::FileIdentity& id);
void AddOnce(std::vector<platform::FileIdentity>& ids, const platform::FileIdentity& id);

// The folder a path leads to here, links followed; none for anything else.
std::optional<platform::FileIdentity> FolderAt(const std::filesystem::path& path);
// The folder a path leads to as the process whose root is root sees it.
std::optional<platform::FileIdentity> FolderBelow(const std::string& root,
                                                  const std::filesystem::path& path);

} // namespace velmoria::games::running
