// A save's backups listed, opened, made and pruned. Their names and order
// are backups/BackupNames, the folders' ownership backups/BackupFolders,
// where they are kept backups/BackupPlaces.

#include "document/SaveBackups.h"

#include "document/backups/BackupFolders.h"
#include "document/backups/BackupNames.h"
#include "document/backups/HomeRecord.h"
#include "platform/Folder.h"

#include <algorithm>
#include <ctime>
#include <optional>

namespace velmoria {
namespace {

using platform::Folder;
using platform::SystemError;
using namespace backups;

constexpr char kPathSep = platform::kPathSeparator;

struct Found {
    Rank rank;
    BackupEntry entry;
};

// This user's regular files in the folder that are backups by name.
std::vector<Found> ListIn(const Folder& dir, const std::string& root,
                          const std::string& subfolder) {
    std::vector<Found> found;
    for (const platform::FolderEntry& e : EntriesOrNone(dir)) {
        const std::optional<Rank> rank = RankOf(e.name);
        if (!rank) {
            continue;
        }
        platform::FileStatus st;
        try {
            st = dir.StatusOf(e.name);
        } catch (const SystemError&) {
            continue;
        }
        if (st.kind != platform::FileKind::Regular || !st.ownedByUser) {
            continue;
        }
        found.push_back({*rank,
                         {root + kPathSep + subfolder + kPathSep + e.name, subfolder, e.name,
                          st.size, ShownTime(rank->stamp)}});
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.rank > b.rank; });
    return found;
}

// One past the highest number in the folder, whoever's the file is, so a
// new backup never takes a name below one already there.
std::uint64_t NextNumber(const Folder& dir) {
    std::uint64_t highest = 0;
    for (const platform::FolderEntry& e : dir.Entries()) {
        if (const std::optional<Rank> rank = RankOf(e.name); rank && rank->numbered) {
            highest = std::max(highest, rank->number);
        }
    }
    return highest + 1;
}

} // namespace

std::vector<BackupEntry> ListBackups(const BackupPlace& place) {
    const Folder root = OpenRoot(place.root, false);
    if (!root) {
        return {};
    }
    std::vector<const std::string*> subfolders = {&place.folder};
    for (const std::string& sub : place.shared) {
        subfolders.push_back(&sub);
    }
    subfolders.push_back(&place.legacy);
    std::vector<BackupEntry> out;
    for (const std::string* sub : subfolders) {
        if (sub == &place.legacy && !HoldsExactly(root, place.legacy)) {
            continue;
        }
        const Folder dir = OpenSubfolder(root, place.root, *sub, false);
        if (!dir) {
            continue;
        }
        for (Found& f : ListIn(dir, place.root, *sub)) {
            out.push_back(std::move(f.entry));
        }
    }
    return out;
}

platform::File OpenBackup(const BackupPlace& place, const BackupEntry& entry) {
    const std::filesystem::path shown = platform::PathOfText(entry.path);
    const Folder root = OpenRoot(place.root, false);
    const Folder dir = root ? OpenSubfolder(root, place.root, entry.subfolder, false) : Folder();
    if (!dir) {
        throw FileError("open", shown, platform::MissingNameError());
    }
    platform::File file;
    try {
        file = dir.OpenForReading(entry.fileName);
    } catch (const SystemError& error) {
        if (error.Kind() == platform::ErrorKind::NotRegular) {
            throw FileError("open", shown, "It is no longer a file of yours");
        }
        throw FileError("open", shown, error);
    }
    platform::FileStatus st;
    try {
        st = file.Status();
    } catch (const SystemError& error) {
        throw FileError("open", shown, error);
    }
    if (st.kind != platform::FileKind::Regular || !st.ownedByUser) {
        throw FileError("open", shown, "It is no longer a file of yours");
    }
    return file;
}

void PruneBackups(const BackupPlace& place, const std::string& justMade, std::size_t keep) {
    try {
        const Folder root = OpenRoot(place.root, false);
        const Folder dir = root ? OpenSubfolder(root, place.root, place.folder, false) : Folder();
        if (!dir) {
            return;
        }
        const std::string made = justMade.substr(justMade.rfind(kPathSep) + 1);
        const std::vector<Found> all = ListIn(dir, place.root, place.folder);
        for (std::size_t i = std::max<std::size_t>(keep, 1); i < all.size(); ++i) {
            if (all[i].entry.fileName != made) {
                try {
                    dir.UnlinkFile(all[i].entry.fileName);
                } catch (const SystemError&) {
                    // Kept one more time; the next save prunes it.
                }
            }
        }
    } catch (const UserError&) {
        // The save itself is done; a folder that cannot be pruned stays as it is.
    }
}

std::string MakeBackup(const platform::File& from, const Folder& saveFolder,
                       const std::string& name, bool mayLink, const BackupPlace& place,
                       const std::filesystem::path& savePath) {
    const std::string folderPath = place.FolderPath();
    const auto fail = [&](const std::string& folder, const std::string& why) {
        return FileError("write", savePath,
                         "No backup of it could be kept in \"" + folder + "\": " + why);
    };
    Folder root;
    Folder folder;
    try {
        root = OpenRoot(place.root, true);
        folder = OpenSubfolder(root, place.root, place.folder, true);
    } catch (const BackupFolderError& e) {
        throw fail(e.Folder(), e.Reason());
    }
    // Once a backup is there, not before: a save refused leaves no trace.
    // The save's own subfolder is recorded even when another name's keeps
    // the history, so that what an earlier version kept there is listed
    // through every name of the file from now on.
    const auto kept = [&](const std::string& chosen) {
        if (place.folder == place.own) {
            KeepHome(folder, place.savePath);
        } else if (std::find(place.shared.begin(), place.shared.end(), place.own) !=
                   place.shared.end()) {
            try {
                if (const Folder own = OpenSubfolder(root, place.root, place.own, false)) {
                    KeepHome(own, place.savePath);
                }
            } catch (const BackupFolderError&) {
            }
        }
        return folderPath + kPathSep + chosen;
    };
    platform::FileStatus source;
    try {
        source = from.Status();
    } catch (const SystemError& error) {
        throw fail(folderPath, error.Text());
    }
    // A link to another user's file would be a backup they can still change.
    mayLink = mayLink && source.ownedByUser;
    const std::time_t now = std::time(nullptr);
    std::string chosen;
    try {
        for (std::uint64_t number = NextNumber(folder);; ++number) {
            chosen = NumberedName(number, now);
            if (mayLink) {
                bool linked = false;
                try {
                    saveFolder.HardLink(name, folder, chosen);
                    linked = true;
                } catch (const SystemError& error) {
                    if (error.Kind() == platform::ErrorKind::Exists) {
                        continue;
                    }
                    mayLink = false; // another file system, or links not allowed
                }
                if (linked) {
                    bool same = false;
                    try {
                        same = folder.StatusOf(chosen).id == source.id;
                    } catch (const SystemError&) {
                    }
                    if (same) {
                        folder.Flush();
                        return kept(chosen);
                    }
                    // The name led to another file by now: copy the opened one.
                    try {
                        folder.UnlinkFile(chosen);
                    } catch (const SystemError&) {
                    }
                    mayLink = false;
                }
            }
            platform::File to;
            try {
                to = folder.CreateExclusive(chosen);
            } catch (const SystemError& error) {
                if (error.Kind() == platform::ErrorKind::Exists) {
                    continue;
                }
                throw;
            }
            try {
                platform::CopyFileBytes(from, to);
                to.Flush();
                folder.Flush();
            } catch (...) {
                to.Close();
                try {
                    folder.UnlinkFile(chosen);
                } catch (const SystemError&) {
                }
                throw;
            }
            return kept(chosen);
        }
    } catch (const SystemError& failure) {
        throw fail(folderPath, failure.Text());
    }
}

} // namespace velmoria
