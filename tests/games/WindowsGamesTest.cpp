// The finder on Windows: Program Files folders and the user's VirtualStore
// copies of them, built in a scratch folder. (The running-game check's
// cases are WindowsRunningGameTest.cpp's.)

#include "games/SaveFinder.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"

#include <gtest/gtest.h>
#include <string>

namespace velmoria::games {
namespace {

namespace fs = std::filesystem;
using testing::Scratch;
using testing::WriteFile;

const fs::path kProfilesBelowProgramFiles = fs::path("Lanternworks") / "Velmoria" / "Profiles";

// A save by the save-file test: eight zero bytes, then seven lines.
std::string Save(std::string_view name, std::string_view level) {
    return std::string(8, '\0') + std::string(name) + "\r\n" + std::string(level) +
           "\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";
}

TEST(WindowsSaveFinder, FindsProgramFilesAndVirtualStoreFoldersOnce) {
    const Scratch scratch;
    SearchRoots roots;
    roots.programFiles = {scratch / "Program Files", scratch / "Program Files (x86)"};
    roots.localAppData = scratch / "Local";
    const fs::path main = roots.programFiles[0] / kProfilesBelowProgramFiles;
    const fs::path store = roots.localAppData / "VirtualStore" /
                           roots.programFiles[1].relative_path() / kProfilesBelowProgramFiles;
    fs::create_directories(main);
    fs::create_directories(store);
    ASSERT_TRUE(WriteFile(main / "older.sav", Save("Older", "L01")));
    ASSERT_TRUE(WriteFile(store / "newer.sav", Save("Newer", "L02")));
    ASSERT_TRUE(WriteFile(main / "notes.txt", "no save\r\n"));
    fs::create_directories(main / "folder.sav");
    // Whole seconds: the C library mingw's std::filesystem sets times through
    // has no finer ones.
    const std::chrono::sys_seconds older{std::chrono::seconds(1700000000)};
    fs::last_write_time(main / "older.sav", std::chrono::file_clock::from_sys(older));
    fs::last_write_time(store / "newer.sav",
                        std::chrono::file_clock::from_sys(older + std::chrono::hours(1)));

    // The same folder named twice (a 32-bit system has one Program Files).
    roots.programFiles.push_back(roots.programFiles[0]);
    const std::vector<ProfilesFolder> folders = FindProfilesFolders(roots);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].path, main.lexically_normal());
    EXPECT_FALSE(folders[0].virtualStore);
    EXPECT_EQ(folders[0].launcher, Launcher::Windows);
    EXPECT_TRUE(folders[0].prefix.empty());
    EXPECT_EQ(folders[1].path, store.lexically_normal());
    EXPECT_TRUE(folders[1].virtualStore);

    const std::vector<FoundSave> saves = ListSaves(folders, roots);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].summary.saveName, "Newer");
    EXPECT_EQ(saves[1].summary.saveName, "Older");
    EXPECT_EQ(saves[1].summary.levelCode, "L01");
    EXPECT_EQ(saves[1].summary.modified, older);
}

TEST(WindowsSaveFinder, RootsAreTheSystemsKnownFolders) {
    const SearchRoots roots = SearchRootsFromEnvironment();
    ASSERT_FALSE(roots.programFiles.empty());
    EXPECT_TRUE(fs::is_directory(roots.programFiles[0]));
    EXPECT_EQ(roots.programFiles[0].filename(), "Program Files");
    EXPECT_TRUE(fs::is_directory(roots.localAppData));
}

} // namespace
} // namespace velmoria::games
