#pragma once
// Which file or folder a path leads to, whatever the spelling: an 8.3 short
// name, the "\\?\" prefix, a junction, another drive letter for the same
// folder. (File.h's ResolvedPath gives the one path they all resolve to.)
// Windows only: the running-game check compares a save's game folder with
// the folders of the programs that run by these.

#ifdef _WIN32

#include "platform/File.h"

#include <filesystem>
#include <optional>

namespace velmoria::platform {

// The identity of the file or folder path leads to, links followed; none
// where it cannot be opened (missing, or no right to read its attributes).
// Cheap: one open and one query, no access list read. To be compared with
// other IdentityOf results only: its volume is the 64-bit serial where the
// file system has one, not always FileStatus::id's 32-bit one.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// Whether the name itself, not followed, is a reparse point: a symbolic
// link, a junction, or a file some driver stands in for (a cloud file's
// placeholder), any of which may lead a listing elsewhere. None where its
// attributes cannot be read (missing, no right to, or a device's name).
std::optional<bool> IsReparsePoint(const std::filesystem::path& path);

// Two names the system takes for the same name: Windows ignores case.
bool SameName(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace velmoria::platform

#endif
