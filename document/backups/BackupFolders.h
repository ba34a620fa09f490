#pragma once
// The backups folder and a save's subfolder in it, opened only when they are
// this user's alone (OpenOwnFolder, in SaveBackups.h, is the way in). For the
// backups' own files.

#include "platform/Folder.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmoria::backups {

// What a refusal of the backups folder tells the user to do instead.
inline constexpr std::string_view kWayOut = "; set VELMORIA_BACKUP_DIR to a folder of your own";

// Throws BackupFolderError naming path when this user must not use the folder.
void RequireOwn(const platform::Folder& folder, const std::string& path,
                std::string_view wayOut = kWayOut);

// The backups folder, as OpenOwnFolder opens it.
platform::Folder OpenRoot(const std::string& root, bool create);

// Opens a save's subfolder from the backups folder itself, never through a
// link planted in its place. Nothing when it is missing and create is false.
platform::Folder OpenSubfolder(const platform::Folder& root, const std::string& rootPath,
                               const std::string& name, bool create);

// The names in a folder, none when it cannot be listed.
std::vector<platform::FolderEntry> EntriesOrNone(const platform::Folder& folder);

// Whether the backups folder holds an entry of exactly this name: on a file
// system that ignores case, "slot1.sav-X" also opens "Slot1.sav-X", the
// folder another save's backups went to.
bool HoldsExactly(const platform::Folder& root, const std::string& name);

} // namespace velmoria::backups
