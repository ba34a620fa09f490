/*
 * Reads and writes kHomeRecord, a file in a save's backups subfolder that holds the save's path
 * and a newline. HomeOf reaches the subfolder through OpenSubfolder, so the ownership checks
 * apply, and gives nothing on any failure. KeepHome rewrites the record only when its text
 * differs, and drops every system error.
 */
#include "document/backups/HomeRecord.h"

#include "document/SaveBackups.h"
#include "document/backups/BackupFolders.h"

namespace velmoria::backups {
namespace {

using platform::Folder;
using platform::SystemError;

// A record longer than this is none of this program's: a path is shorter.
constexpr std::uint64_t kLongestRecord = 1 << 17;

} // namespace

std::optional<std::string> HomeOf(const Folder& root, const std::string& rootPath,
                                  const std::string& subfolder) {
    try {
        const Folder dir = OpenSubfolder(root, rootPath, subfolder, false);
        if (!dir) {
            return std::nullopt;
        }
        const platform::File file = dir.OpenForReading(kHomeRecord);
        const platform::FileStatus st = file.Status();
        // Only a regular file of this user's, no larger than kLongestRecord, is read.
        if (st.kind != platform::FileKind::Regular || !st.ownedByUser || st.size > kLongestRecord) {
            return std::nullopt;
        }
        std::string text = file.ReadAll();
        // The closing newline shows the write finished.
        if (text.empty() || text.back() != '\n') {
            return std::nullopt; // cut short
        }
        text.pop_back();
        return text;
    } catch (const UserError&) {
    } catch (const SystemError&) {
    }
    return std::nullopt;
}

void KeepHome(const Folder& dir, const std::string& savePath) {
    // An empty path has nothing to record.
    if (savePath.empty()) {
        return;
    }
    try {
        try {
            const platform::File file = dir.OpenForReading(kHomeRecord);
            // A record that already holds this path is left untouched.
            if (file.Status().size <= kLongestRecord && file.ReadAll() == savePath + "\n") {
                return;
            }
        } catch (const SystemError&) {
        }
        try {
            // Removed first so that CreateExclusive can make the file anew; a missing record is no
            // error here.
            dir.UnlinkFile(kHomeRecord);
        } catch (const SystemError&) {
        }
        platform::File file = dir.CreateExclusive(kHomeRecord);
        try {
            file.WriteAll(savePath + "\n");
            file.Flush();
        } catch (const SystemError&) {
            file.Close();
            dir.UnlinkFile(kHomeRecord); // no record rather than one cut short
        }
    } catch (const SystemError&) {
    }
}

} // namespace velmoria::backups
