#pragma once
// The versions a save replaced, kept in a folder of the user's (never
// beside the save, where the game would list them): one subfolder per save,
// one file per replaced version.
//
// A save's history follows the file, not the name it was reached by. Its
// own subfolder is named for the save's resolved path (every symbolic link
// followed, no "." or ".."; on Windows the file's final path, which has its
// letter case and long names, no \\?\ and \ alone), so every spelling of
// one name meets one folder. A file's other names are its hard links, and
// each has a resolved path of its own. So each subfolder records the
// resolved path it was made for (kHomeRecord, written with its first
// backup), and a save whose file has more than one link also takes the
// subfolders whose recorded path leads to that very file now. Of those
// with a record the one whose path sorts first keeps the history (every
// name of the file finds the same one); the others, the save's own among
// them, are listed after it. A hard-linked save is rewritten in place, so
// the names stay one file; when one is made another file (the game writes
// it anew), the record no longer leads to its file and the two histories
// go apart, the old one staying with the name whose folder holds it. File
// identity is only compared between paths that lead to files now, never
// kept in a record: a number a removed file had is soon another file's.
// A subfolder an earlier version made has no record: it stays the history
// of its own name and is listed through every other name of the file once
// a save through its name has recorded it.
//
// A backup's name starts with a number one past the highest in its folder,
// then the UTC second it was taken: the number alone orders them, so a clock
// set back or ahead never makes a new backup look old (and pruned at once)
// or an old one look newest (and restored forever). Names of earlier
// versions ("2026-01-31T12-00-00Z.sav", "...Z.2.sav") rank below every new one.
//
// Another user who can write in the backups folder could swap a backup or
// plant a link, so that a restore writes their text or a prune deletes
// files behind the link. A folder is only used when it, and the save's
// subfolder in it, belong to this user and no one else may write in them;
// the subfolder is opened from the folder's descriptor without following a
// link, and only this user's regular files named as backups are removed.
//
// Its parts, in document/backups/ beside SaveBackups.cpp (the list, the
// open, the backup made and the prune): BackupNames (the names and their
// order), BackupFolders (the folders' ownership, OpenOwnFolder),
// HomeRecord (kHomeRecord), BackupPlaces (where a save's backups are kept)
// and BackupSummary (what a backup's header tells).

#include "document/FileIdentity.h"
#include "document/UserErrors.h"
#include "platform/Folder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmoria {

// How many versions of each save are kept after a successful save.
inline constexpr std::size_t kBackupsKept = 20;

// A backups folder, or a save's subfolder in it, this user must not use;
// nothing is written, read or removed in it.
class BackupFolderError : public UserError {
public:
    BackupFolderError(std::string folder, std::string reason);
    const std::string& Folder() const { return folder_; }
    // Why, and the way out, as one sentence without its full stop.
    const std::string& Reason() const { return reason_; }

private:
    std::string folder_;
    std::string reason_;
};

// VELMORIA_BACKUP_DIR when set (a relative one is refused with a UserError,
// as backups would then depend on the current folder), else
// velmoria-editor/backups in the user's data folder: XDG_DATA_HOME when it
// is a full path, else ~/.local/share.
std::filesystem::path BackupRoot();

// The file in each subfolder naming the resolved path it was made for,
// followed by a line break. Not a backup by name: never listed or pruned.
inline constexpr const char* kHomeRecord = "save-path.txt";

// Where the backups of a save are kept, as bytes.
struct BackupPlace {
    std::string root; // the backups folder
    // The subfolder of the save's history: new backups go there and the
    // prune keeps its newest. The save's own unless another name of the
    // same file keeps the history.
    std::string folder;
    // The save's own subfolder: its name and a hash of its whole resolved path.
    std::string own;
    // The resolved path own is named for, as own's record holds it.
    std::string savePath;
    // Subfolders listed after folder, never written or pruned: own when it
    // is not folder, and those of the file's other names.
    std::vector<std::string> shared;
    // The subfolder earlier versions used (a hash of the folder alone, so
    // names differing in letter case shared one on a file system that
    // ignores case): read, never written or pruned.
    std::string legacy;
    std::string FolderPath() const { return root + platform::kPathSeparator + folder; }
};

// The save's own place at the resolved folder and name, no other folder
// looked at.
BackupPlace BackupPlaceFor(const std::string& folder, const std::string& name,
                           const std::filesystem::path& root);

// The place of the file at a resolved location: BackupPlaceFor it, and
// when the file has other names now (more than one link), the history
// those names' subfolders keep, as above. A folder this user must not use
// is passed over here; ListBackups and MakeBackup refuse the ones they use.
BackupPlace BackupPlaceOf(const FileLocation& file, const std::filesystem::path& root);

struct BackupEntry {
    std::string path;      // root/subfolder/fileName
    std::string subfolder; // the place's folder or legacy
    std::string fileName;
    std::uint64_t size = 0;
    std::string time; // "2026-01-31 12:00:00 UTC", when it was taken by the clock then
};

// The backups of a save, newest made first: those of the place's folder,
// then of each shared one, then of the legacy one; in each, those numbered
// by number, then those of earlier versions by their time. None when there
// are none.
// Throws BackupFolderError for a folder this user must not use.
std::vector<BackupEntry> ListBackups(const BackupPlace& place);

// Opens a listed backup for reading, through the checked folders and not
// through a link; throws FileError naming it when it is no longer this
// user's regular file, and BackupFolderError as ListBackups.
platform::File OpenBackup(const BackupPlace& place, const BackupEntry& entry);

// Keeps the newest `keep` of the save's own subfolder (at least one) and
// always the one named justMade; errors removing the rest are ignored.
void PruneBackups(const BackupPlace& place, const std::string& justMade,
                  std::size_t keep = kBackupsKept);

// Keeps the file open as `from` as a new backup in the place's subfolder
// (the folders made when missing): a hard link of name in saveFolder when
// allowed, the file is this user's and it still is that file, else a copy
// through the open file (CopyFileBytes). Both are flushed before this
// returns. The save's own subfolder gets its record when it has none. Returns the path; throws
// FileError naming savePath, the backup folder and the cause.
std::string MakeBackup(const platform::File& from, const platform::Folder& saveFolder,
                       const std::string& name, bool mayLink, const BackupPlace& place,
                       const std::filesystem::path& savePath);

// Opens a folder of this user's, following the links of the path given;
// with create, makes the folders missing on the way, each for this user
// alone. A folder is never made inside a folder of another user (but
// root's, such as /tmp): made by root in a user's home it would lock that
// user out of their own data. The folder must be this user's and writable
// by no one else. Throws BackupFolderError whose Reason ends in wayOut;
// nothing when it is missing and create is false. The checks are this
// folder's own: platform::OpenFolderChain checks every level and refuses
// links on the way, where this follows the path as the user gave it.
platform::Folder OpenOwnFolder(const std::string& path, bool create, std::string_view wayOut);

// What `backups` shows of one: the name and level code inside, read from
// no more than the header (and at most kSummaryBytes), when that header is
// the header of a valid save. Unknown when the header is longer than that.
enum class HeaderVerdict { Valid, Refused, Unknown };
struct BackupSummary {
    HeaderVerdict verdict = HeaderVerdict::Unknown;
    std::string saveName;
    std::string levelCode;
};
inline constexpr std::size_t kSummaryBytes = std::size_t{1} << 20;
BackupSummary SummarizeBackup(const platform::File& file);

} // namespace velmoria
