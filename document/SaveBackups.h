#pragma once
// The versions a save replaced, kept in a folder of the user's (never
// beside the save, where the game would list them): one subfolder per save,
// one file per replaced version, named by the UTC second it was taken.

#include "document/FileIdentity.h"

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace velmoria {

// How many versions of each save are kept after a successful save.
inline constexpr std::size_t kBackupsKept = 20;

// VELMORIA_BACKUP_DIR when set, else the user's data folder of the editor.
QString BackupRoot();

// The subfolder for the save at folder/name: the name and a short hash of
// the folder, the name shortened where both would not fit in one name.
std::string BackupFolderFor(const std::string& folder, const std::string& name,
                            const QString& root);

struct BackupEntry {
    std::string path;
    std::string fileName;
    std::uint64_t size = 0;
};

// The backups in a save's subfolder, newest first; none when it is missing.
std::vector<BackupEntry> ListBackups(const std::string& backupFolder);

// Keeps the newest `keep` (at least one); errors removing the rest are ignored.
void PruneBackups(const std::string& backupFolder, std::size_t keep = kBackupsKept);

// Keeps the file open as `from` as a new backup in backupFolder (made when
// missing): a hard link of name in dirfd when allowed and it still is that
// file, else a copy. Both are flushed before this returns. Returns the path;
// throws FileError naming the backup folder and the cause.
std::string MakeBackup(int from, int dirfd, const std::string& name, bool mayLink,
                       const std::string& backupFolder, const QString& savePath);

} // namespace velmoria
