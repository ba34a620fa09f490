#pragma once
// Writing a save over the file it came from without ever losing it, and
// keeping what the file is: its inode and links where they matter, its
// owner, group, mode, ACLs and extended attributes.
//
// Usually a new file is written beside the old one, given the old one's
// owner, mode and attributes, flushed and renamed over it, and the folder
// is flushed too. When a new file cannot be made to be the same file (more
// than one link, an owner or attribute this process cannot give, a folder
// it may not write in) the file is rewritten in place behind a complete,
// verified copy of its old bytes, read back once written (some file systems
// report writes done that never land), and the old bytes are written back
// on any failure or mismatch.

#include "document/FileIdentity.h"
#include "document/UserErrors.h"
#include "platform/File.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace velmoria {

using ChunkSink = std::function<void(std::string_view)>;
// Hands the new file's bytes to the sink in pieces.
using ByteProducer = std::function<void(const ChunkSink&)>;

// The file on disk is no longer the one that was read; nothing was written.
class ChangedUnderneathError : public UserError {
public:
    using UserError::UserError;
};

enum class ReplaceWay { Renamed, InPlace, Created };

struct ReplaceOptions {
    // Run on the file as it stands just before it is replaced; false leaves
    // it untouched and throws ChangedUnderneathError.
    std::function<bool(const platform::File& file)> unchanged;
    // For a save to the file the document was opened from: refuse it
    // (ChangedUnderneathError) when that file no longer holds what was last
    // read or written there, as SaveDocument::SameAsLastKnown tells. The
    // guard both front ends use against a writer that takes no lock.
    bool refuseChangedOnDisk = false;
    // Where the in-place path keeps its copy; empty for UnfinishedSavesFolder().
    std::filesystem::path copyFolder;
    // Keep the replaced version in the backups of this save before it is
    // replaced; the save does not happen when that fails.
    bool keepBackup = false;
    // Folder of all backups; empty for BackupRoot().
    std::filesystem::path backupRoot;
    // A new file this long or longer is refused before the old one is
    // touched: no open would read it back.
    std::uint64_t maxSize = kMaxSaveSize;
};

struct ReplaceResult {
    ReplaceWay way = ReplaceWay::Renamed;
    FileIdentity id;    // of the file that now holds the new bytes
    std::string backup; // path of the kept version, empty when none was kept
};

// Writes the produced bytes to target: the file it names when it exists
// (refused when the name no longer leads to that file), else a new file.
// Throws FileError naming the file and the cause; the old file is then as
// it was and no temporary file of this save is left.
ReplaceResult ReplaceFile(const FileLocation& target, const ByteProducer& produce,
                          const ReplaceOptions& options = {});

// Where a rewrite in place keeps the old bytes until the new ones are safe:
// velmoria-saved-game-editor/unfinished-saves in the user's data folder.
std::filesystem::path UnfinishedSavesFolder();

// The prefix of this program's temporary files beside a file of that name.
std::string TemporaryPrefix(std::string_view name);

// SIGINT, SIGTERM and SIGHUP, where not ignored, first remove the temporary
// a save of this process is writing, then end the process as they would
// have. For the programs' start.
void RemoveTemporariesOnSignals();

// For fault tests only: called with the name of each step a save reaches.
void SetReplaceStepHookForTesting(void (*hook)(const char* step));

} // namespace velmoria
