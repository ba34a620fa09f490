// The running-game check on Windows: real processes started from copies of
// a program in and out of a game's folder, the save and the program each
// named in the ways Windows lets one folder be named (an 8.3 short name, the
// "\\?\" prefix, Wine's Z: drive for its C:, a junction), and the processes
// the system would not show this user put in front of the check.

#include "games/RunningGame.h"
#include "games/RunningGameWin32.h"
#include "games/SaveFinder.h"
#include "platform/PathIdentity.h"
#include "platform/RunningPrograms.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"
#include "tests/support/WindowsChild.h"
#include "tests/support/WindowsFiles.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria::games {
namespace {

namespace fs = std::filesystem;
using testing::RunningChild;
using testing::Scratch;
using testing::WriteFile;

// A save by the save-file test: eight zero bytes, then seven lines.
std::string Save() {
    return std::string(8, '\0') + "Slot\r\nL01\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";
}

// The program's own file, the one a copy is made of.
fs::path WaitForInputProgram() {
    std::wstring name(32768, L'\0');
    name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return fs::path(name).parent_path() / "wait_for_input.exe";
}

// A game installed in a folder of its own with one save, and a program of
// the same name in another folder.
struct Installed {
    explicit Installed(const fs::path& gameFolder, const fs::path& otherFolder)
        : game(gameFolder), save(game / "Profiles" / "slot1.sav"), program(game / "Velmoria.exe"),
          other(otherFolder / "Velmoria.exe") {
        fs::create_directories(save.parent_path());
        fs::create_directories(otherFolder);
        EXPECT_TRUE(WriteFile(save, Save()));
        fs::copy_file(WaitForInputProgram(), program);
        fs::copy_file(WaitForInputProgram(), other);
    }
    fs::path game;
    fs::path save;
    fs::path program;
    fs::path other;
};

TEST(WindowsRunningGame, SeesAProgramInTheGamesFolderOnly) {
    const Scratch scratch;
    const Installed installed(scratch / "Program Files" / "Lanternworks" / "Velmoria",
                              scratch / "Elsewhere");
    const fs::path& save = installed.save;

    const RunningGameCheck none = CheckGameRunningFor(save);
    EXPECT_FALSE(none.game) << "nothing started yet";
    EXPECT_EQ(none.cannotTell, "") << "every process here is this user's";
    {
        const RunningChild other(installed.other);
        EXPECT_FALSE(FindGameRunningFor(save)) << "a program of the same name elsewhere";
        RunningChild running(installed.program);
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
    ASSERT_TRUE(WriteFile(scratch / "Elsewhere" / "loose.sav", Save()));
    const RunningChild loose(installed.other);
    EXPECT_FALSE(FindGameRunningFor(scratch / "Elsewhere" / "loose.sav"));
}

// The other ways Windows names one folder; a case for each, as a name for
// the save and as the path the game is started through.
enum class Spelling { ShortName, Prefixed, UnixDrive, Junction };

std::string SpellingName(const ::testing::TestParamInfo<Spelling>& info) {
    switch (info.param) {
    case Spelling::ShortName:
        return "ShortName";
    case Spelling::Prefixed:
        return "Prefixed";
    case Spelling::UnixDrive:
        return "UnixDrive";
    case Spelling::Junction:
        return "Junction";
    }
    return "Unknown";
}

class WindowsRunningGameSpelt : public ::testing::TestWithParam<Spelling> {
protected:
    // The junction goes before the scratch folder, whose removal would not
    // end under Wine with one in it.
    void TearDown() override {
        if (!junction_.empty()) {
            EXPECT_TRUE(testing::RemoveJunction(junction_));
        }
    }

    // How path, which is in the game's folder, is named in the case's way;
    // empty, with why in whyNot, where this system has no such name for it.
    fs::path Spelt(const fs::path& path, const Installed& installed, std::string& whyNot) {
        switch (GetParam()) {
        case Spelling::ShortName: {
            std::wstring name(32768, L'\0');
            name.resize(
                ::GetShortPathNameW(path.c_str(), name.data(), static_cast<DWORD>(name.size())));
            if (name.empty() || name == path.native()) {
                whyNot = "the volume gives no 8.3 short names";
                return {};
            }
            return name;
        }
        case Spelling::Prefixed:
            return L"\\\\?\\" + path.native();
        case Spelling::UnixDrive: {
            // Wine's C: is its prefix's drive_c, which its Z: (the Unix
            // root) reaches by the prefix's own path.
            const char* prefix = std::getenv("WINEPREFIX");
            if (!testing::UnderWine() || prefix == nullptr || prefix[0] != '/') {
                whyNot = "not under Wine with WINEPREFIX set";
                return {};
            }
            if (!OnDriveC(path)) {
                whyNot = "the scratch folder is not on C:";
                return {};
            }
            std::wstring unix = fs::path(prefix).wstring();
            for (wchar_t& c : unix) {
                c = c == L'/' ? L'\\' : c;
            }
            const fs::path spelt = L"Z:" + unix + L"\\drive_c\\" + path.relative_path().native();
            if (!fs::exists(spelt)) {
                whyNot = "Z: does not lead to the prefix's drive_c";
                return {};
            }
            return spelt;
        }
        case Spelling::Junction: {
            if (junction_.empty()) {
                const fs::path link = installed.game.parent_path() / "Linked";
                if (!testing::MakeJunction(link, installed.game)) {
                    whyNot = "no junction can be made here";
                    return {};
                }
                junction_ = link;
            }
            return junction_ / path.lexically_relative(installed.game);
        }
        }
        return {};
    }

    // Before the junction in the fixture: removed after it.
    const Scratch scratch;

private:
    static bool OnDriveC(const fs::path& path) {
        const std::wstring drive = path.root_name().native();
        return drive == L"C:" || drive == L"c:";
    }

    fs::path junction_;
};

TEST_P(WindowsRunningGameSpelt, TheSameFolderSpeltAnotherWayIsTheGames) {
    const Installed installed(scratch / "Program Files" / "Lanternworks" / "Velmoria",
                              scratch / "Elsewhere Folder");
    std::string whyNot;
    const fs::path save = Spelt(installed.save, installed, whyNot);
    const fs::path program = Spelt(installed.program, installed, whyNot);
    if (save.empty() || program.empty()) {
        GTEST_SKIP() << whyNot;
    }
    ASSERT_TRUE(fs::exists(save)) << save.string();
    {
        const RunningChild running(installed.program);
        ASSERT_TRUE(running.Started());
        const std::optional<RunningGame> found = FindGameRunningFor(save);
        ASSERT_TRUE(found) << "the save as " << save.string();
        EXPECT_EQ(found->pid, static_cast<std::int64_t>(running.pid));
    }
    {
        const RunningChild running(program);
        ASSERT_TRUE(running.Started()) << program.string();
        const std::optional<RunningGame> found = FindGameRunningFor(installed.save);
        ASSERT_TRUE(found) << "the game started as " << program.string();
        EXPECT_EQ(found->pid, static_cast<std::int64_t>(running.pid));
        EXPECT_TRUE(FindGameRunningFor(save)) << "both spelt so";
    }
    {
        const RunningChild other(installed.other);
        EXPECT_FALSE(FindGameRunningFor(save)) << "a program of the same name elsewhere";
    }
    EXPECT_FALSE(FindGameRunningFor(save)) << "every program has exited";
}

INSTANTIATE_TEST_SUITE_P(Spellings, WindowsRunningGameSpelt,
                         ::testing::Values(Spelling::ShortName, Spelling::Prefixed,
                                           Spelling::UnixDrive, Spelling::Junction),
                         SpellingName);

// Steam installs each game in steamapps\common\<folder>: that folder, the
// one above Profiles, is the game's, and a program below it counts, one
// beside it, above it or in a folder of the same name elsewhere does not.
TEST(WindowsRunningGame, ASteamInstallsFolderIsItsGameFolder) {
    const Scratch scratch;
    const fs::path common = scratch / "Steam" / "steamapps" / "common";
    const Installed installed(common / "Velmoria", common / "Another Game");
    const fs::path below = installed.game / "bin" / "x64" / "Velmoria.exe";
    const fs::path above = common / "Velmoria.exe";
    const fs::path sameName = scratch / "Copies" / "Velmoria" / "Velmoria.exe";
    fs::create_directories(below.parent_path());
    fs::create_directories(sameName.parent_path());
    fs::copy_file(WaitForInputProgram(), below);
    fs::copy_file(WaitForInputProgram(), above);
    fs::copy_file(WaitForInputProgram(), sameName);

    struct Case {
        const char* what;
        fs::path program;
        bool counts;
    };
    const Case cases[] = {
        {"in the game's folder", installed.program, true},
        {"below the game's folder", below, true},
        {"in another game's folder", installed.other, false},
        {"in the folder above the game's", above, false},
        {"in another folder of the game folder's name", sameName, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunningChild running(c.program);
        ASSERT_TRUE(running.Started());
        const std::optional<RunningGame> found = FindGameRunningFor(installed.save);
        EXPECT_EQ(found.has_value(), c.counts);
        if (found && c.counts) {
            EXPECT_EQ(found->pid, static_cast<std::int64_t>(running.pid));
        }
    }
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
    ASSERT_TRUE(WriteFile(save, Save()));
    fs::copy_file(WaitForInputProgram(), game / "Velmoria.exe");
    {
        const RunningChild running(game / "Velmoria.exe");
        EXPECT_TRUE(FindGameRunningFor(save));
        // The copy named by its short name is found by what it resolves to.
        std::wstring name(32768, L'\0');
        name.resize(
            ::GetShortPathNameW(save.c_str(), name.data(), static_cast<DWORD>(name.size())));
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(FindGameRunningFor(fs::path(name))) << fs::path(name).string();
    }
    std::error_code ignored;
    fs::remove_all(game, ignored);
    fs::remove_all(store, ignored);
}

// A process whose program file the system would not show (another user's
// without the right to ask, a protected one) cannot be placed; named as one
// of the game's programs, it is told of rather than passed over. A process
// that is surely the game is said instead, wherever it is listed.
TEST(WindowsRunningGame, AProcessThatCannotBePlacedIsToldOfByItsName) {
    const Scratch scratch;
    const Installed installed(scratch / "Velmoria", scratch / "Elsewhere");
    using platform::RunningProgram;
    const RunningProgram hidden{4242, "VELMORIA.EXE", std::nullopt};
    const RunningProgram hiddenOther{4343, "Notepad.exe", std::nullopt};
    const RunningProgram game{4444, "Velmoria.exe", installed.program};
    const RunningProgram other{4545, "Velmoria.exe", installed.other};
    struct Case {
        const char* what;
        std::vector<RunningProgram> programs;
        std::int64_t found; // the game's pid, 0 for none
        std::string cannotTell;
    };
    const Case cases[] = {
        {"hidden, the game's name",
         {other, hidden, hiddenOther},
         0,
         "process 4242 (VELMORIA.EXE), named as a program in the game's folder, may not be read"},
        {"hidden, another name", {hiddenOther, other}, 0, ""},
        {"the game after a hidden one", {hidden, game}, 4444, ""},
        {"the game before a hidden one", {game, hidden}, 4444, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunningGameCheck check = CheckGameRunningAmong(installed.save, c.programs);
        EXPECT_EQ(check.game ? check.game->pid : 0, c.found);
        EXPECT_EQ(check.cannotTell, c.cannotTell);
    }
    // The same hidden process for a save that belongs to no game.
    ASSERT_TRUE(WriteFile(scratch / "Elsewhere" / "loose.sav", Save()));
    const RunningGameCheck loose =
        CheckGameRunningAmong(scratch / "Elsewhere" / "loose.sav", {hidden});
    EXPECT_FALSE(loose.game);
    EXPECT_EQ(loose.cannotTell, "");
}

// The processes the system lists are those of the machine: a child started
// here is among them, with its program file; one ended is not.
TEST(WindowsRunningGame, TheSystemsListHasTheChildrenThatRun) {
    const Scratch scratch;
    const Installed installed(scratch / "Velmoria", scratch / "Elsewhere");
    RunningChild running(installed.program);
    ASSERT_TRUE(running.Started());
    const auto listed = [&] {
        for (const platform::RunningProgram& program : platform::RunningPrograms()) {
            if (program.pid == static_cast<std::int64_t>(running.pid)) {
                return program.file ? platform::IdentityOf(*program.file) : std::nullopt;
            }
        }
        return std::optional<platform::FileIdentity>();
    };
    EXPECT_EQ(listed(), platform::IdentityOf(installed.program));
    running.Stop();
    // Its pid may be another process's by now, but not one of this program.
    EXPECT_NE(listed(), platform::IdentityOf(installed.program));
}

} // namespace
} // namespace velmoria::games
