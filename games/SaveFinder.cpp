/*
 * Turns launcher values into names, describes found levels, and gathers saves from several
 * Profiles folders into one list. Each folder's saves are merged, then sorted again, because
 * per-folder order holds only within one folder. Settings files are read with a size cap, and any
 * failure gives an empty string.
 */
#include "games/SaveFinder.h"

#include "document/LevelTable.h"
#include "games/SaveFinderParts.h"
#include "platform/File.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cstdint>

namespace velmoria::games {

std::string_view LauncherName(Launcher launcher) {
    switch (launcher) {
    case Launcher::Windows:
        return "windows";
    case Launcher::Wine:
        return "wine";
    case Launcher::Steam:
        return "steam";
    case Launcher::Lutris:
        return "lutris";
    case Launcher::Bottles:
        return "bottles";
    case Launcher::Heroic:
        return "heroic";
    }
    // Reached only for a value outside the listed enumerators; such a value is named as Wine.
    return "wine";
}

namespace {

void NewestFirst(std::vector<FoundSave>& saves) {
    // Newer modification times come first, and equal times fall back to ascending path, so the
    // order never depends on folder order: two saves of one time at "a" and "b" give "a" first.
    std::sort(saves.begin(), saves.end(), [](const FoundSave& a, const FoundSave& b) {
        if (a.summary.modified != b.summary.modified) {
            return a.summary.modified > b.summary.modified;
        }
        return a.path < b.path;
    });
}

} // namespace

// The level's place in the table, as the editor's level chooser shows it.
void DescribeFoundLevel(FoundSave& save) {
    save.levelIndex = LevelIndexOfCode(save.summary.levelCode);
    // The check against zero keeps -1, the index of an unknown code, from being cast to a huge
    // size_t; it gets an empty title instead.
    save.levelTitle = save.levelIndex >= 0 ? LevelTitles[static_cast<std::size_t>(save.levelIndex)]
                                           : std::string_view();
}

std::vector<FoundSave> ListSaves(const std::vector<ProfilesFolder>& folders,
                                 const SearchRoots& roots) {
    std::vector<FoundSave> all;
    for (const ProfilesFolder& folder : folders) {
        std::vector<FoundSave> saves = ListSaves(folder, roots);
        all.insert(all.end(), std::make_move_iterator(saves.begin()),
                   std::make_move_iterator(saves.end()));
    }
    // Appending folder after folder leaves only runs sorted, so the whole list is sorted once
    // more.
    NewestFirst(all);
    return all;
}

std::vector<FoundSave> FindSaves(const SearchRoots& roots) {
    return ListSaves(FindProfilesFolders(roots), roots);
}

void SortNewestFirst(std::vector<FoundSave>& saves) {
    NewestFirst(saves);
}

// Launchers' settings files are small; a larger one is not read. Opened
// without waiting, so a FIFO planted in its place is refused, not waited on.
std::string ReadSettingsFile(const std::filesystem::path& path) {
    // Four shifted by 20 is 4,194,304 bytes, 4 MiB.
    constexpr std::uint64_t kMaxSettingsFileSize = std::uint64_t{4} << 20;
    try {
        const platform::File file = platform::OpenForReading(path);
        if (file.Size() > kMaxSettingsFileSize) {
            return {};
        }
        return file.ReadAll();
    } catch (const platform::SystemError&) {
        // Opening or reading failures give the same empty string as an oversized file, so callers
        // cannot tell these cases apart.
        return {};
    }
}

} // namespace velmoria::games
