// The finder on homes built by each test: every launcher's place, the
// same folder reached two ways, loops of links, links out of the home,
// folders that cannot be read and files that are no saves.

#include "games/SaveFinder.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/FileTimes.h"
#include "tests/support/Files.h"
#include "tests/support/GameFolders.h"
#include "tests/support/SaveBuilder.h"

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoria::games {
namespace {

namespace fs = std::filesystem;
using namespace velmoria::testing;

// Short names for the tables below.
constexpr const char* kGame = kProfilesInPrefix;
constexpr const char* kGame86 = kProfilesInPrefix86;

// A folder tree for one case: the home is root/home, and root/outside is a
// place outside it.
class Tree {
public:
    // dir_ is declared before root_, so it is built first and root_ can read its path. The home
    // folder is made at once, so every case has a home even when its build adds nothing to it.
    Tree() : root_(dir_.path().toStdString()) { fs::create_directories(root_ / "home"); }

    // Every path the finder reports is made relative to this root (see Rel), so expected lines
    // read "home/..." or "outside/...".
    const fs::path& Root() const { return root_; }
    fs::path Home() const { return root_ / "home"; }

    // Only creates folders, for prefixes or Profiles that must exist but hold no save.
    void Dir(const std::string& rel) { fs::create_directories(root_ / rel); }
    // Missing parent folders are made first, so a case can name a deep path in one call. A failing
    // ASSERT here returns from File only, not from the test that called it.
    void File(const std::string& rel, const std::string& bytes) {
        fs::create_directories((root_ / rel).parent_path());
        ASSERT_TRUE(WriteFile((root_ / rel).string(), bytes));
    }
    // A save named name at level code, last written at seconds after the epoch.
    void Save(const std::string& rel, const std::string& name, const std::string& code,
              time_t seconds) {
        // The bytes are a header for name and code plus two more fields. This passes the finder's
        // save check, whereas the six-field SaveBytes used elsewhere does not.
        File(rel, SaveBytes(Join(Header(name, code), {"saved|", "lives|3"})));
        // The first entry is the access time and is left as it is. The second sets the modified
        // time to exactly seconds with zero nanoseconds, and that is the time the newest-first
        // order is checked against.
        const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / rel).c_str(), times, 0), 0);
    }
    // The target is stored as given, and create_symlink accepts targets that do not exist. That
    // lets cases build loops such as a to b to a. Relative targets resolve from the link's own
    // folder, so "home/Games/again" -> "../.wine" reaches home/.wine.
    void Link(const std::string& rel, const std::string& target) {
        fs::create_directories((root_ / rel).parent_path());
        fs::create_symlink(target, root_ / rel);
    }

private:
    QTemporaryDir dir_;
    fs::path root_;
};

// Works on the path text alone and follows no link. A save found through home/Games/external keeps
// that path, as the expected lines show.
std::string Rel(const fs::path& path, const fs::path& root) {
    return path.lexically_relative(root).string();
}

// One line per save: launcher, path from the tree's root, name|code, and
// the level's title when the table knows it.
std::vector<std::string> Described(const std::vector<FoundSave>& saves, const fs::path& root) {
    std::vector<std::string> lines;
    for (const FoundSave& s : saves) {
        std::string line = std::string(LauncherName(s.folder.launcher)) + " " + Rel(s.path, root) +
                           " " + s.summary.saveName + "|" + s.summary.levelCode;
        // The virtual-store mark comes before the title, in the same order the expected strings
        // use.
        if (s.folder.virtualStore) {
            line += " virtual-store";
        }
        // An empty title leaves the parenthesis off: code ZZZZ yields "Odd|ZZZZ" with nothing
        // after it.
        if (!s.levelTitle.empty()) {
            line += " (" + std::string(s.levelTitle) + ")";
        }
        lines.push_back(line);
    }
    return lines;
}

// With an empty file the result ends in "/" and names the Profiles folder itself; the permission
// test uses it that way.
std::string G(const std::string& prefix, const std::string& file) {
    return prefix + "/" + kGame + "/" + file;
}

// Two Steam libraries, Steam's own and one libraryfolders.vdf names, each
// with the game installed, and other games whose Profiles hold files that
// are no saves (one named .sav), or nothing.
void SteamLibraries(Tree& t) {
    // libraryfolders.vdf lists both libraries by absolute path. The one under outside can only be
    // reached by reading this file.
    const std::string steam = "home/.local/share/Steam";
    t.File(steam + "/steamapps/libraryfolders.vdf",
           "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + (t.Root() / steam).string() +
               "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
               (t.Root() / "outside/SteamLibrary").string() + "\"\n\t}\n}\n");
    t.Save(steam + "/steamapps/common/Velmoria/Profiles/slot.sav", "Slot", "CABH", 500);
    t.File(steam + "/steamapps/common/Velmoria/Velmoria.exe", "MZ");
    t.Save("outside/SteamLibrary/steamapps/common/Velmoria Deluxe/Profiles/far.sav", "Far", "CABH",
           600);
    // Other games' Profiles hold a text file named .sav, a six-field file and, in Empty Game,
    // nothing. TakesASteamGamesProfilesOnlyWhenItHoldsASave expects none of these folders.
    t.File(steam + "/steamapps/common/Other Game/Profiles/config.sav", "volume=3\n");
    t.File(steam + "/steamapps/common/Other Game/Profiles/six.sav",
           SaveBytes({"a", "b", "c", "d", "e", "f"}));
    t.Dir("outside/SteamLibrary/steamapps/common/Empty Game/Profiles");
}

struct FinderCase {
    const char* name;
    std::function<void(Tree&)> build;
    std::string winePrefix; // from the tree's root; empty: unset
    // Lines may carry CASA_TITLE or CABH_TITLE, which the loop below swaps for the level titles.
    std::vector<std::string> expected;
};

TEST(SaveFinder, FindsTheSavesOfEveryPlaceNewestFirst) {
    const std::string casa = "(Wyrmhaven - Salt Quay)";
    const std::vector<FinderCase> cases = {
        {"the default Wine prefix: saves only, newest first",
         [](Tree& t) {
             // Times 1000, 3000 and 2000 give the expected order slot2, odd level, slot1.
             // older/slot.sav at 4000 is missing from the list, so the subfolder is not searched.
             t.Save(G("home/.wine", "slot1.sav"), "Slot one", "CABH", 1000);
             t.Save(G("home/.wine", "slot2.sav"), "Slot two", "casa", 3000);
             t.Save(G("home/.wine", "odd level.sav"), "Odd", "ZZZZ", 2000);
             t.File(G("home/.wine", "notes.txt"), "not a save\n");
             t.File(G("home/.wine", "six.sav"), SaveBytes({"a", "b", "c", "d", "e", "f"}));
             t.Save(G("home/.wine", "older/slot.sav"), "In a subfolder", "CABH", 4000);
             // A named pipe with a save's name. Opening it for reading would wait for a writer, so
             // the case also depends on it being passed over without a hang.
             ASSERT_EQ(::mkfifo((t.Root() / G("home/.wine", "pipe.sav")).c_str(), 0600), 0);
         },
         "",
         {"wine home/.wine/" + std::string(kGame) + "/slot2.sav Slot two|casa CASA_TITLE",
          "wine home/.wine/" + std::string(kGame) + "/odd level.sav Odd|ZZZZ",
          "wine home/.wine/" + std::string(kGame) + "/slot1.sav Slot one|CABH CABH_TITLE"}},
        {"WINEPREFIX and Program Files (x86); the prefix reached twice is searched once",
         [](Tree& t) {
             t.Save("home/prefixes/velmoria/" + std::string(kGame86) + "/a.sav", "A", "CABH", 10);
             // The prefix is reached both as WINEPREFIX and through home/.wine. The one expected
             // line is listed under the home/.wine path.
             t.Link("home/.wine", "prefixes/velmoria");
         },
         "home/prefixes/velmoria",
         {"wine home/.wine/" + std::string(kGame86) + "/a.sav A|CABH CABH_TITLE"}},
        {"Steam: two libraries in libraryfolders.vdf, a prefix without the game, the Flatpak",
         [](Tree& t) {
             const std::string steam = "home/.local/share/Steam";
             t.File(steam + "/steamapps/libraryfolders.vdf",
                    "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                        (t.Root() / steam).string() + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                        (t.Root() / "outside/SteamLibrary").string() + "\"\n\t}\n}\n");
             t.Save(G(steam + "/steamapps/compatdata/1001/pfx", "s.sav"), "First", "CABH", 100);
             // A Proton prefix holding no game adds nothing to the result.
             t.Dir(steam + "/steamapps/compatdata/3003/pfx/drive_c/windows");
             t.Save(G("outside/SteamLibrary/steamapps/compatdata/2002/pfx", "s.sav"), "Second",
                    "CABH", 200);
             t.Save(G("home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/"
                      "compatdata/4004/pfx",
                      "s.sav"),
                    "Flatpak", "CABH", 300);
             // home/.steam/steam leads back into the same Steam folder, yet each of the three
             // saves appears once. The order follows times 300, 200 and 100.
             t.Link("home/.steam/steam", "../.local/share/Steam");
         },
         "",
         {"steam home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/"
          "4004/pfx/" +
              std::string(kGame) + "/s.sav Flatpak|CABH CABH_TITLE",
          "steam outside/SteamLibrary/steamapps/compatdata/2002/pfx/" + std::string(kGame) +
              "/s.sav Second|CABH CABH_TITLE",
          "steam home/.local/share/Steam/steamapps/compatdata/1001/pfx/" + std::string(kGame) +
              "/s.sav First|CABH CABH_TITLE"}},
        {"Steam's libraries: the game Steam installed, beside other games' Profiles",
         [](Tree& t) { SteamLibraries(t); },
         "",
         {"steam outside/SteamLibrary/steamapps/common/Velmoria Deluxe/Profiles/far.sav "
          "Far|CABH CABH_TITLE",
          "steam home/.local/share/Steam/steamapps/common/Velmoria/Profiles/slot.sav "
          "Slot|CABH CABH_TITLE"}},
        {"Bottles, Lutris and Heroic, in their folders and named in their settings",
         [](Tree& t) {
             t.Save(G("home/.local/share/bottles/bottles/Velmoria", "b.sav"), "Bottle", "CABH", 1);
             t.Save(G("home/.var/app/com.usebottles.bottles/data/bottles/bottles/V", "b.sav"),
                    "Flatpak bottle", "CABH", 2);
             t.Save(G("home/Games/velmoria", "l.sav"), "Lutris", "CABH", 3);
             // The Lutris settings name a prefix outside home/Games by absolute path. The Heroic
             // settings below use "~/", and the expected line shows it expanded against the search
             // home.
             t.File("home/.config/lutris/games/velmoria-1700.yml",
                    "game:\n  exe: x.exe\n  prefix: '" + (t.Root() / "home/wine/lutris").string() +
                        "'\nname: Velmoria\n");
             t.Save(G("home/wine/lutris", "l.sav"), "Lutris named", "CABH", 4);
             t.Save(G("home/Games/Heroic/Prefixes/default/Velmoria", "h.sav"), "Heroic", "CABH", 5);
             t.File("home/.config/heroic/GamesConfig/a1b2.json",
                    "{\"a1b2\": {\"winePrefix\": \"~/wine/heroic\", \"wineVersion\": {}}}");
             // Times 1 to 6 put Heroic first and Bottles last. Each line is labelled by the
             // launcher whose place held it.
             t.Save(G("home/wine/heroic", "h.sav"), "Heroic named", "CABH", 6);
         },
         "",
         {"heroic home/wine/heroic/" + std::string(kGame) + "/h.sav Heroic named|CABH CABH_TITLE",
          "heroic home/Games/Heroic/Prefixes/default/Velmoria/" + std::string(kGame) +
              "/h.sav Heroic|CABH CABH_TITLE",
          "lutris home/wine/lutris/" + std::string(kGame) + "/l.sav Lutris named|CABH CABH_TITLE",
          "lutris home/Games/velmoria/" + std::string(kGame) + "/l.sav Lutris|CABH CABH_TITLE",
          "bottles home/.var/app/com.usebottles.bottles/data/bottles/bottles/V/" +
              std::string(kGame) + "/b.sav Flatpak bottle|CABH CABH_TITLE",
          "bottles home/.local/share/bottles/bottles/Velmoria/" + std::string(kGame) +
              "/b.sav Bottle|CABH CABH_TITLE"}},
        {"a Windows user's VirtualStore copy beside the game's own folder",
         [](Tree& t) {
             t.Save(G("home/.wine", "own.sav"), "Own", "CABH", 1);
             // The VirtualStore copy is newer (2 against 1), so it comes first and carries the
             // virtual-store mark.
             t.Save("home/.wine/drive_c/users/player/AppData/Local/VirtualStore/Program Files "
                    "(x86)/Lanternworks/Velmoria/Profiles/copy.sav",
                    "Copy", "CABH", 2);
         },
         "",
         {"wine home/.wine/drive_c/users/player/AppData/Local/VirtualStore/Program Files "
          "(x86)/Lanternworks/Velmoria/Profiles/copy.sav Copy|CABH virtual-store CABH_TITLE",
          "wine home/.wine/" + std::string(kGame) + "/own.sav Own|CABH CABH_TITLE"}},
        {"loops of links, and links out of the home that are no prefix",
         [](Tree& t) {
             t.Save(G("home/.wine", "s.sav"), "Mine", "CABH", 1);
             // self, a/b, "again" and "round" are loops or second ways into .wine, and loop.sav
             // links to itself. Only one .wine save is expected.
             t.Link("home/Games/self", "self");
             t.Link("home/Games/a", "b");
             t.Link("home/Games/b", "a");
             t.Link("home/Games/again", "../.wine");
             t.Link("home/.wine/drive_c/users/round", ".");
             t.Link(G("home/.wine", "loop.sav"), "loop.sav");
             // Out of the home: a prefix itself is followed, a folder in one is not.
             t.Save(G("outside/prefix", "far.sav"), "Far", "CABH", 2);
             // An absolute link from home/Games to a prefix outside the home is followed and
             // labelled lutris. The Lanternworks folder and the loose save below, linked from
             // inside a prefix, are not.
             t.Link("home/Games/external", (t.Root() / "outside/prefix").string());
             t.Save("outside/Lanternworks/Velmoria/Profiles/no.sav", "Not followed", "CABH", 3);
             t.Link("home/.wine/drive_c/Program Files (x86)/Lanternworks",
                    (t.Root() / "outside/Lanternworks").string());
             t.Save("outside/loose.sav", "Not followed either", "CABH", 4);
             t.Link(G("home/.wine", "linked.sav"), (t.Root() / "outside/loose.sav").string());
         },
         "",
         {"lutris home/Games/external/" + std::string(kGame) + "/far.sav Far|CABH CABH_TITLE",
          "wine home/.wine/" + std::string(kGame) + "/s.sav Mine|CABH CABH_TITLE"}},
        {"prefixes without the game, and a home without prefixes",
         [](Tree& t) {
             // Folders shaped like parts of prefixes, but with no game's Profiles, give an empty
             // list.
             t.Dir("home/.wine/drive_c/Program Files/Lanternworks");
             t.Dir("home/.local/share/bottles/bottles/Other/drive_c/windows");
             t.Dir("home/Games/not-a-prefix/Profiles");
         },
         "",
         {}},
    };
    for (const FinderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Tree per case, so no case sees another's files.
        Tree tree;
        c.build(tree);
        // Only home and, when the case gives one, the Wine prefix are set; the other three roots
        // stay empty.
        SearchRoots roots{tree.Home(),
                          c.winePrefix.empty() ? fs::path() : tree.Root() / c.winePrefix,
                          {},
                          {},
                          {}};
        std::vector<std::string> expected;
        // Taken by copy, so replacing a mark leaves the table intact. Only the first occurrence of
        // each mark is replaced; every line has at most one.
        for (std::string line : c.expected) {
            for (const auto& [mark, title] :
                 {std::pair<std::string, std::string>{"CASA_TITLE", casa},
                  {"CABH_TITLE", "(Wyrmhaven - Bell Harbour)"}}) {
                if (const std::size_t at = line.find(mark); at != std::string::npos) {
                    line.replace(at, mark.size(), title);
                }
            }
            expected.push_back(line);
        }
        // Compared in order, so both the set of saves and newest-first sorting are checked.
        EXPECT_EQ(Described(FindSaves(roots), tree.Root()), expected);
    }
}

TEST(SaveFinder, ListsEachFolderOnceWithItsPrefix) {
    Tree t;
    t.Save(G("home/.wine", "s.sav"), "S", "CABH", 1);
    // A second way into the same prefix adds no folder.
    t.Link("home/Games/velmoria", "../.wine");
    // An empty (x86) Profiles folder is still listed, after the plain one, unlike Steam's common
    // folders, which need a save.
    t.Dir(std::string("home/.wine/") + kGame86);
    const std::vector<ProfilesFolder> folders =
        FindProfilesFolders({t.Home(), t.Home() / ".wine", {}, {}, {}});
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(Rel(folders[0].path, t.Root()), std::string("home/.wine/") + kGame);
    EXPECT_EQ(Rel(folders[1].path, t.Root()), std::string("home/.wine/") + kGame86);
    for (const ProfilesFolder& f : folders) {
        // The prefix is recorded as home/.wine, the path the roots give.
        EXPECT_EQ(f.prefix, t.Home() / ".wine");
        EXPECT_EQ(f.launcher, Launcher::Wine);
        EXPECT_FALSE(f.virtualStore);
    }
}

TEST(SaveFinder, TakesASteamGamesProfilesOnlyWhenItHoldsASave) {
    Tree t;
    SteamLibraries(t);
    // Neither library's Profiles lies inside a prefix, so f.prefix must stay empty.
    const std::vector<ProfilesFolder> folders = FindProfilesFolders({t.Home(), {}, {}, {}, {}});
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(Rel(folders[0].path, t.Root()),
              "home/.local/share/Steam/steamapps/common/Velmoria/Profiles");
    EXPECT_EQ(Rel(folders[1].path, t.Root()),
              "outside/SteamLibrary/steamapps/common/Velmoria Deluxe/Profiles");
    for (const ProfilesFolder& f : folders) {
        EXPECT_EQ(f.launcher, Launcher::Steam);
        EXPECT_TRUE(f.prefix.empty()) << "no Wine prefix holds it";
        EXPECT_FALSE(f.virtualStore);
    }
}

// Times a 64-bit count of nanoseconds cannot hold sort where they belong:
// a save written in 3000 is the newest, one of 1600 the oldest.
TEST(SaveFinder, SortsSavesOfAnyTimeNewestFirst) {
    // The four years are deliberately out of order, so the result's order cannot come from the
    // order of writing.
    const std::vector<time_t> times = {kYear2023, kYear1600, kYear3000, kYear2300};
    // Returns null where the file system cannot store such times, and the test is then skipped
    // rather than failed.
    const std::unique_ptr<QTemporaryDir> dir = FolderKeepingTimes(times);
    if (!dir) {
        GTEST_SKIP() << "no file system here keeps times before 1901 and after 2446";
    }
    const fs::path home = dir->path().toStdString();
    // The temporary folder itself serves as the home here, with no Tree.
    const fs::path profiles = home / ".wine" / kGame;
    fs::create_directories(profiles);
    for (const time_t t : times) {
        const fs::path file = profiles / (std::to_string(t) + ".sav");
        ASSERT_TRUE(WriteFile(file.string(), SaveBytes(Header(std::to_string(t), "CABH"))));
        ASSERT_TRUE(SetModified(file.string(), t, 5));
    }
    std::vector<std::string> order;
    for (const FoundSave& s : FindSaves({home, {}, {}, {}, {}})) {
        order.push_back(s.summary.saveName);
        EXPECT_EQ(s.summary.modified, (platform::FileTime{std::stoll(s.summary.saveName), 5}));
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{std::to_string(kYear3000), std::to_string(kYear2300),
                                        std::to_string(kYear2023), std::to_string(kYear1600)}));
}

// Run as a user the folders shut out: root reads every folder anyway.
TEST(SaveFinder, PassesOverFoldersItCannotRead) {
    Tree t;
    t.Save(G("home/.wine", "s.sav"), "Readable", "CABH", 1);
    t.Save(G("home/Games/shut", "s.sav"), "Shut prefix", "CABH", 2);
    t.Save(G("home/.local/share/bottles/bottles/B", "s.sav"), "Shut saves", "CABH", 3);
    t.Save(G("home/.local/share/Steam/steamapps/compatdata/5/pfx", "s.sav"), "Shut list", "CABH",
           4);
    // Mode 0 shuts a whole prefix. 0300 lets a folder be entered but not listed, for a bottle's
    // Profiles. 0311 does the same for compatdata, so its prefixes cannot be enumerated.
    ASSERT_EQ(::chmod((t.Root() / "home/Games/shut").c_str(), 0), 0);
    ASSERT_EQ(::chmod((t.Root() / G("home/.local/share/bottles/bottles/B", "")).c_str(), 0300), 0);
    ASSERT_EQ(::chmod((t.Root() / "home/.local/share/Steam/steamapps/compatdata").c_str(), 0311),
              0);
    // Opens the tree's root, which QTemporaryDir creates for its owner only, so a dropped user can
    // still reach the readable save.
    ASSERT_EQ(::chmod(t.Root().c_str(), 0755), 0);
    const SearchRoots roots{t.Home(), {}, {}, {}, {}};
    const std::vector<std::string> expected = {"wine home/.wine/" + std::string(kGame) +
                                               "/s.sav Readable|CABH (Wyrmhaven - Bell Harbour)"};
    // Reports through a return code, because a child process's gtest failures would not reach the
    // parent. The lines found are printed to make a mismatch readable.
    const auto check = [&] {
        const std::vector<std::string> got = Described(FindSaves(roots), t.Root());
        if (got == expected) {
            return 0;
        }
        for (const std::string& line : got) {
            std::fprintf(stderr, "found: %s\n", line.c_str());
        }
        return 1;
    };
    // Root ignores these permissions, so the check runs in a child that first becomes nobody. 2
    // means the drop failed, 1 a wrong list.
    if (::geteuid() == 0) {
        EXPECT_EQ(RunInChild([&] { return DropToNobody() ? check() : 2; }), 0);
    } else {
        EXPECT_EQ(check(), 0);
    }
    ::chmod((t.Root() / "home/Games/shut").c_str(), 0755);
    ::chmod((t.Root() / G("home/.local/share/bottles/bottles/B", "")).c_str(), 0755);
    ::chmod((t.Root() / "home/.local/share/Steam/steamapps/compatdata").c_str(), 0755);
}

TEST(SaveFinder, SearchRootsComeFromTheEnvironment) {
    // A null value unsets the variable rather than setting it empty.
    const auto set = [](const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    };
    // Copied at once, since the pointer getenv returns may not survive a later setenv. The copies
    // restore both variables at the end.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    const char* prefix = std::getenv("WINEPREFIX");
    const std::string savedPrefix = prefix ? prefix : "";
    set("HOME", "/home/player");
    set("WINEPREFIX", "/games/velmoria");
    // Each call reads the environment afresh, so the lines below see every change.
    EXPECT_EQ(SearchRootsFromEnvironment().home, "/home/player");
    EXPECT_EQ(SearchRootsFromEnvironment().winePrefix, "/games/velmoria");
    // Wine itself takes no relative prefix; neither is taken here.
    set("WINEPREFIX", "games/velmoria");
    EXPECT_TRUE(SearchRootsFromEnvironment().winePrefix.empty());
    set("WINEPREFIX", nullptr);
    // An unset WINEPREFIX likewise leaves the prefix empty.
    EXPECT_TRUE(SearchRootsFromEnvironment().winePrefix.empty());
    set("HOME", home ? savedHome.c_str() : nullptr);
    set("WINEPREFIX", prefix ? savedPrefix.c_str() : nullptr);
}

} // namespace
} // namespace velmoria::games
