// The finder and the running-game check on Windows: Program Files folders
// and the user's VirtualStore copies of them, built in a scratch folder, and
// real processes started from copies of a program in and out of a game's
// folder.

#include "games/RunningGame.h"
#include "games/SaveFinder.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"

#include <gtest/gtest.h>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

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

// The program's own file, the one a copy is made of.
fs::path WaitForInputProgram() {
    std::wstring name(32768, L'\0');
    name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return fs::path(name).parent_path() / "wait_for_input.exe";
}

// A copy of the waiting program, started as a child that runs until the
// object is gone (its input closed) or Stop is called.
class Child {
public:
    explicit Child(const fs::path& program) {
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        HANDLE read = nullptr;
        if (::CreatePipe(&read, &input_, &inherit, 0) == 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW start{};
        start.cb = sizeof(start);
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = read;
        start.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        std::wstring commandLine = L"\"" + program.wstring() + L"\"";
        PROCESS_INFORMATION info{};
        if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                             nullptr, nullptr, &start, &info) == 0) {
            ADD_FAILURE() << "cannot start " << program.string() << ": " << ::GetLastError();
        } else {
            process_ = info.hProcess;
            pid = info.dwProcessId;
            ::CloseHandle(info.hThread);
        }
        ::CloseHandle(read);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    void Stop() {
        if (input_ != nullptr) {
            ::CloseHandle(input_);
            input_ = nullptr;
        }
        if (process_ != nullptr) {
            EXPECT_EQ(::WaitForSingleObject(process_, 30000), WAIT_OBJECT_0);
            ::CloseHandle(process_);
            process_ = nullptr;
        }
    }

    DWORD pid = 0;

private:
    HANDLE input_ = nullptr;
    HANDLE process_ = nullptr;
};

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

TEST(WindowsRunningGame, SeesAProgramInTheGamesFolderOnly) {
    const Scratch scratch;
    const fs::path game = scratch / "Program Files" / "Lanternworks" / "Velmoria";
    const fs::path save = game / "Profiles" / "slot1.sav";
    const fs::path elsewhere = scratch / "Elsewhere";
    fs::create_directories(save.parent_path());
    fs::create_directories(elsewhere);
    ASSERT_TRUE(WriteFile(save, Save("Slot", "L01")));
    fs::copy_file(WaitForInputProgram(), game / "Velmoria.exe");
    fs::copy_file(WaitForInputProgram(), elsewhere / "Velmoria.exe");

    EXPECT_FALSE(FindGameRunningFor(save)) << "nothing started yet";
    {
        const Child other(elsewhere / "Velmoria.exe");
        EXPECT_FALSE(FindGameRunningFor(save)) << "a program of the same name elsewhere";
        Child running(game / "Velmoria.exe");
        const std::optional<RunningGame> found = FindGameRunningFor(save);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->program, "Velmoria.exe");
        EXPECT_EQ(found->pid, static_cast<std::int64_t>(running.pid));
        // The same folder spelt in another case is the same folder on Windows.
        std::wstring upper = save.wstring();
        ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
        EXPECT_TRUE(FindGameRunningFor(fs::path(upper)));
        running.Stop();
        EXPECT_FALSE(FindGameRunningFor(save)) << "the game has exited";
    }
    // A save outside any Profiles folder belongs to no game.
    ASSERT_TRUE(WriteFile(elsewhere / "loose.sav", Save("Loose", "L01")));
    const Child loose(elsewhere / "Velmoria.exe");
    EXPECT_FALSE(FindGameRunningFor(elsewhere / "loose.sav"));
}

TEST(WindowsRunningGame, AVirtualStoreSaveBelongsToTheProgramFilesGame) {
    const SearchRoots roots = SearchRootsFromEnvironment();
    ASSERT_FALSE(roots.programFiles.empty());
    ASSERT_FALSE(roots.localAppData.empty());
    // A folder of its own below the real Program Files, as an installed game.
    const fs::path game =
        roots.programFiles[0] / ("velmoria-test-" + std::to_string(::GetCurrentProcessId()));
    const fs::path store = roots.localAppData / "VirtualStore" / game.relative_path();
    fs::create_directories(game);
    fs::create_directories(store / "Profiles");
    const fs::path save = store / "Profiles" / "slot1.sav";
    ASSERT_TRUE(WriteFile(save, Save("Slot", "L01")));
    fs::copy_file(WaitForInputProgram(), game / "Velmoria.exe");
    {
        const Child running(game / "Velmoria.exe");
        const std::optional<RunningGame> found = FindGameRunningFor(save);
        EXPECT_TRUE(found);
    }
    std::error_code ignored;
    fs::remove_all(game, ignored);
    fs::remove_all(store, ignored);
}

} // namespace
} // namespace velmoria::games
