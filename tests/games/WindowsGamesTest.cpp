// The finder on Windows: Program Files folders and the user's VirtualStore
// copies of them, built in a scratch folder. (The running-game check's
// cases are WindowsRunningGameTest.cpp's.)

#include "games/SaveFinder.h"
#include "platform/KnownFolders.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"
#include "tests/support/WindowsFiles.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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
    EXPECT_EQ(saves[1].summary.modified, (platform::FileTime{1700000000, 0}));
}

// Sets the file's last write time to seconds after 1970; true when the file
// system kept it (Wine on ext4 keeps 1901 to 2446 only).
bool SetModified(const fs::path& file, long long seconds) {
    const ULONGLONG ticks = static_cast<ULONGLONG>(seconds + 11644473600LL) * 10000000ULL;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const testing::Held held(file, FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE);
    FILETIME kept{};
    return held.handle != INVALID_HANDLE_VALUE &&
           ::SetFileTime(held.handle, nullptr, nullptr, &time) != 0 &&
           ::GetFileTime(held.handle, nullptr, nullptr, &kept) != 0 &&
           kept.dwLowDateTime == time.dwLowDateTime && kept.dwHighDateTime == time.dwHighDateTime;
}

// Times past what 64-bit nanoseconds since 1970 hold (2262) and before
// (1678) come back as they are and sort where they belong.
TEST(WindowsSaveFinder, SortsSavesOfAnyTimeNewestFirst) {
    const Scratch scratch;
    SearchRoots roots;
    roots.programFiles = {scratch / "Program Files"};
    const fs::path main = roots.programFiles[0] / kProfilesBelowProgramFiles;
    fs::create_directories(main);
    std::vector<long long> kept;
    for (const long long t : {1700000000LL, 10413792000LL, -11360476800LL, 32503680000LL}) {
        const fs::path file = main / (std::to_string(t) + ".sav");
        ASSERT_TRUE(WriteFile(file, Save(std::to_string(t), "L01")));
        if (SetModified(file, t)) {
            kept.push_back(t);
        } else {
            fs::remove(file);
            std::printf("the file system does not keep the time %lld; left out\n", t);
        }
    }
    ASSERT_GE(kept.size(), 2u) << "2023 and 2300 fit every file system the tests run on";
    std::sort(kept.rbegin(), kept.rend());
    std::vector<long long> listed;
    for (const FoundSave& s : ListSaves(FindProfilesFolders(roots), roots)) {
        listed.push_back(std::stoll(s.summary.saveName));
        EXPECT_EQ(s.summary.modified, (platform::FileTime{listed.back(), 0}));
    }
    EXPECT_EQ(listed, kept);
}

// The game as Steam installs it: steamapps/common/FOLDER/Profiles in Steam's
// own library and in one its libraryfolders.vdf names; another game's
// Profiles of files that are no saves is passed over.
TEST(WindowsSaveFinder, FindsTheGameInEverySteamLibrary) {
    const Scratch scratch;
    const fs::path steam = scratch / "Steam";
    const fs::path other = scratch / "Library Two";
    const fs::path own = steam / "steamapps" / "common" / "Velmoria" / "Profiles";
    const fs::path second = other / "steamapps" / "common" / "Velmoria" / "Profiles";
    const fs::path foreign = other / "steamapps" / "common" / "Another Game" / "Profiles";
    for (const fs::path& folder : {own, second, foreign}) {
        fs::create_directories(folder);
    }
    std::string escaped; // as Steam writes a path: each backslash doubled
    for (const char c : platform::PathText(other)) {
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    ASSERT_TRUE(WriteFile(steam / "steamapps" / "libraryfolders.vdf",
                          "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + escaped +
                              "\"\n\t}\n}\n"));
    ASSERT_TRUE(WriteFile(own / "a.sav", Save("Own", "L01")));
    ASSERT_TRUE(WriteFile(second / "b.sav", Save("Far", "L02")));
    ASSERT_TRUE(WriteFile(foreign / "settings.sav", "[audio]\r\nvolume=3\r\n"));

    SearchRoots roots;
    roots.steam = {steam, steam}; // the registry and the fallback may name one folder
    const std::vector<ProfilesFolder> folders = FindProfilesFolders(roots);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].path, own.lexically_normal());
    EXPECT_EQ(folders[1].path, second.lexically_normal());
    for (const ProfilesFolder& f : folders) {
        EXPECT_EQ(f.launcher, Launcher::Steam);
        EXPECT_TRUE(f.prefix.empty());
    }
    EXPECT_EQ(ListSaves(folders, roots).size(), 2u);
}

// Steam's folder as the registry names it, read through the platform.
TEST(WindowsSaveFinder, ReadsAPathTheRegistryHolds) {
    const std::wstring key = L"Software\\VelmoriaTest-" + std::to_wstring(::GetCurrentProcessId());
    HKEY opened = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                &opened, nullptr),
              ERROR_SUCCESS);
    const std::wstring path = L"c:/program files (x86)/steam";
    ::RegSetValueExW(opened, L"SteamPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    const DWORD number = 7;
    ::RegSetValueExW(opened, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                     sizeof number);
    ::RegCloseKey(opened);
    EXPECT_EQ(
        platform::RegistryPath(platform::RegistryRoot::CurrentUser, key.c_str(), L"SteamPath"),
        fs::path(path));
    EXPECT_FALSE(
        platform::RegistryPath(platform::RegistryRoot::CurrentUser, key.c_str(), L"Number"));
    EXPECT_FALSE(platform::RegistryPath(platform::RegistryRoot::CurrentUser, key.c_str(), L"None"));
    ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    // Steam's own folder is searched where its installer puts it, too.
    const SearchRoots roots = SearchRootsFromEnvironment();
    ASSERT_FALSE(roots.programFiles.empty());
    EXPECT_NE(
        std::find(roots.steam.begin(), roots.steam.end(), roots.programFiles.back() / "Steam"),
        roots.steam.end());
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
