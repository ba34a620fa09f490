// The folders a save belongs to, by identity: the Wine prefixes above it and
// the Steam install folders it lies in, on every path the save has here.

#include "games/linux/SavePlaces.h"

#include "games/SaveFinder.h"
#include "games/linux/FolderLookup.h"
#include "games/linux/ProgramNames.h"

#include <algorithm>
#include <system_error>

namespace velmoria::games::running {
namespace fs = std::filesystem;
using platform::FileIdentity;
namespace {

bool SameNameAnyCase(const fs::path& name, std::string_view lower) {
    return Lower(name.native()) == lower;
}

// The folders from parts[from] down to the save's own, where links lead.
std::vector<FileIdentity> FoldersDown(const std::vector<fs::path>& parts, std::size_t from) {
    // Each folder is added once its path reaches parts[from-1], so the folder named by
    // parts[from-1] comes first. The loop stops before the last part, which is the save. For
    // example, with parts "/", "home", "p", "drive_c", "x", "save" and from 3, this yields
    // /home/p, /home/p/drive_c and /home/p/drive_c/x. Folders that cannot be looked up are
    // skipped.
    std::vector<FileIdentity> ids;
    fs::path at;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
        at /= parts[k];
        if (k + 1 >= from) {
            if (const std::optional<FileIdentity> id = FolderAt(at)) {
                AddOnce(ids, *id);
            }
        }
    }
    return ids;
}

void AddPlacesOn(const fs::path& spelling, SavePlaces& places) {
    // For an absolute path, parts[0] is the root, so starting at i = 1 keeps the folder above
    // non-empty.
    const std::vector<fs::path> parts(spelling.begin(), spelling.end());
    // The last part is the save itself; only the folders above it count.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        fs::path above;
        for (std::size_t k = 0; k < i; ++k) {
            above /= parts[k];
        }
        // The match is exact-case, unlike steamapps and common. The folder above drive_c is the
        // prefix, and FoldersDown(parts, i) starts with that prefix.
        if (parts[i] == "drive_c") {
            if (const std::optional<FileIdentity> id = FolderAt(above)) {
                AddOnce(places.prefixes, *id);
                for (const FileIdentity& in : FoldersDown(parts, i)) {
                    AddOnce(places.inPrefix, in);
                }
            }
        }
        // steamapps/common/<folder>/Profiles, Profiles above the save.
        if (i + 4 < parts.size() && SameNameAnyCase(parts[i], "steamapps") &&
            SameNameAnyCase(parts[i + 1], "common") &&
            parts[i + 3] == fs::path(std::string(kProfilesFolderName))) {
            const fs::path steamapps = above / parts[i];
            const std::optional<FileIdentity> folder =
                FolderAt(steamapps / parts[i + 1] / parts[i + 2]);
            // This skips an install folder that cannot be looked up, or one already recorded
            // through another spelling of the save.
            if (!folder ||
                std::any_of(places.installs.begin(), places.installs.end(),
                            [&](const SteamInstall& s) { return s.folder == *folder; })) {
                continue;
            }
            SteamInstall install{*folder, false, std::nullopt, FoldersDown(parts, i + 3)};
            // When no manifest names the folder, appTied stays false, so a working folder inside
            // it still counts. When a manifest does name it, compatData may still be nullopt if
            // that folder is missing.
            if (const std::optional<std::string> app = AppIdOf(steamapps, parts[i + 2].native())) {
                install.appTied = true;
                install.compatData = FolderAt(steamapps / "compatdata" / *app);
            }
            places.installs.push_back(std::move(install));
        }
    }
}

} // namespace

SavePlaces PlacesOf(const fs::path& save, const std::vector<Mount>& mounts) {
    std::error_code error;
    // If absolute() fails, the path is kept as given.
    fs::path given = fs::absolute(save, error);
    if (error) {
        given = save;
    }
    std::vector<fs::path> spellings = {given};
    // On error, only the given spelling is used, since the other mount spellings are derived from
    // the resolved path.
    const fs::path resolved = fs::weakly_canonical(given, error);
    if (!error) {
        spellings.push_back(resolved);
        for (fs::path& other : OtherMountSpellings(resolved, mounts)) {
            spellings.push_back(std::move(other));
        }
    }
    SavePlaces places;
    for (const fs::path& spelling : spellings) {
        // Every spelling adds to the same places. AddOnce and the install-folder check keep
        // duplicates out.
        AddPlacesOn(spelling, places);
    }
    return places;
}

} // namespace velmoria::games::running
