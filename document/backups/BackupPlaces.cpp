// Where a save's backups are kept: the backups folder, the save's own
// subfolder, and the subfolders of its other names that share its history.

#include "document/ByteHash.h"
#include "document/SaveBackups.h"
#include "document/backups/BackupFolders.h"
#include "document/backups/BackupNames.h"
#include "document/backups/HomeRecord.h"
#include "platform/KnownFolders.h"

#include <algorithm>

namespace velmoria {
namespace {

using platform::Folder;
using platform::SystemError;

constexpr char kPathSep = platform::kPathSeparator;

} // namespace

using namespace backups;

std::filesystem::path BackupRoot() {
    if (const auto given = platform::PathFromEnvironment("VELMORIA_BACKUP_DIR")) {
        if (!given->is_absolute()) {
            throw UserError("VELMORIA_BACKUP_DIR is \"" + given->string() +
                            "\", which depends on the current folder; set it to a full path, "
                            "starting with /");
        }
        return *given;
    }
    // Fixed, not the running program's name, so the editor and the tool share it.
    return platform::UserDataFolder() / "velmoria-editor" / "backups";
}

BackupPlace BackupPlaceFor(const std::string& folder, const std::string& name,
                           const std::filesystem::path& root) {
    BackupPlace place;
    place.root = platform::PathText(root);
    while (place.root.size() > 1 && (place.root.back() == '/' || place.root.back() == kPathSep)) {
        place.root.pop_back();
    }
    place.own = FolderName(name, "-" + NameHashHex(folder + "/" + name, 16));
    place.folder = place.own;
    place.savePath = folder +
                     (!folder.empty() && (folder.back() == '/' || folder.back() == kPathSep)
                          ? ""
                          : std::string(1, kPathSep)) +
                     name;
    place.legacy = FolderName(name, "-" + NameHashHex(folder, 12));
    return place;
}

BackupPlace BackupPlaceOf(const FileLocation& file, const std::filesystem::path& root) {
    BackupPlace place = BackupPlaceFor(file.folder, file.name, root);
    if (!file.exists) {
        return place;
    }
    // Only a file with other names now can share another folder's history.
    try {
        const platform::FileStatus now =
            platform::PathStatus(platform::PathOfText(place.savePath), true);
        if (now.id != file.id || now.links < 2) {
            return place;
        }
    } catch (const SystemError&) {
        return place;
    }
    Folder top;
    try {
        top = OpenRoot(place.root, false);
    } catch (const UserError&) {
        return place; // refused by the listing or the backup that uses it
    }
    if (!top) {
        return place;
    }
    struct Named {
        std::string home;
        std::string folder;
    };
    std::vector<Named> recorded;
    bool ownThere = false;
    for (const platform::FolderEntry& entry : EntriesOrNone(top)) {
        if (entry.kind != platform::FileKind::Folder) {
            continue;
        }
        const std::optional<std::string> home = HomeOf(top, place.root, entry.name);
        if (entry.name == place.own) {
            ownThere = true;
            if (home == place.savePath) {
                recorded.push_back({*home, entry.name});
            }
            continue;
        }
        // Another folder claiming this very path is none of the save's.
        if (!home || *home == place.savePath) {
            continue;
        }
        try {
            if (platform::PathStatus(platform::PathOfText(*home), true).id == file.id) {
                recorded.push_back({*home, entry.name});
            }
        } catch (const SystemError&) {
            // That name leads to no file now.
        }
    }
    if (recorded.empty()) {
        return place;
    }
    std::sort(recorded.begin(), recorded.end(),
              [](const Named& a, const Named& b) { return a.home < b.home; });
    place.folder = recorded.front().folder;
    if (ownThere && place.own != place.folder) {
        place.shared.push_back(place.own);
    }
    for (std::size_t i = 1; i < recorded.size(); ++i) {
        if (recorded[i].folder != place.own) {
            place.shared.push_back(recorded[i].folder);
        }
    }
    return place;
}

} // namespace velmoria
