/*
 * Tests the Folder handle: listing entries with their kinds, opening files by name while refusing
 * links and FIFOs, reporting ownership, exclusive and temporary creation, hard links, renames and
 * unlinks across folders, and OpenFolderChain's walk down from a root. Each test builds its tree
 * in a Scratch folder, opens a Folder on it, and checks either the result or the ErrorKind that
 * KindOf captures from a throwing lambda. POSIX-only cases sit behind _WIN32 guards and use lstat,
 * mkfifo, chmod and chown directly.
 */
#include "platform/Folder.h"

#include "tests/platform/Checks.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

// Symbolic links, FIFOs, modes and other users are POSIX's here; Windows
// has its junctions, attributes and access lists in WindowsTest.cpp.
#ifndef _WIN32
#include "tests/support/ChildProcess.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmoria::platform {
namespace {

using testing::KindOf;
using testing::ReadFile;
using testing::Scratch;
using testing::WriteFile;

namespace fs = std::filesystem;

#ifndef _WIN32
// Gives the permission, setuid, setgid and sticky bits (mask 07777) of the path itself, not of a
// link's target, because lstat is used; 0 if lstat fails, so a missing file never matches an
// expected mode such as 0600.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(Folder, ListsItsEntriesWithWhatEachIs) {
    Scratch scratch;
    ASSERT_TRUE(WriteFile(scratch / "file", "x"));
    fs::create_directory(scratch / "sub");
    // The link's target is relative and resolves to sub, yet the listing must report it as Link,
    // so entries are classified without following links.
    fs::create_symlink("sub", scratch / "link");
    ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
    // Bytes 0xff 0xfe are not valid UTF-8; the listing must give this name back byte for byte.
    ASSERT_TRUE(WriteFile(scratch / "\xff\xfe-bytes", "x"));

    // Keying by name makes the check independent of the order Entries() yields entries in.
    std::map<std::string, FileKind> listed;
    for (const FolderEntry& entry : Folder::Open(scratch.Path()).Entries()) {
        listed[entry.name] = entry.kind;
    }
    // Exact equality also shows that "." and ".." are not listed.
    EXPECT_EQ(listed, (std::map<std::string, FileKind>{{"file", FileKind::Regular},
                                                       {"sub", FileKind::Folder},
                                                       {"link", FileKind::Link},
                                                       {"fifo", FileKind::Fifo},
                                                       {"\xff\xfe-bytes", FileKind::Regular}}));
}

TEST(Folder, OpensFilesByNameButNoLinkOrFifo) {
    Scratch scratch;
    ASSERT_TRUE(WriteFile(scratch / "file", "bytes"));
    fs::create_symlink("file", scratch / "link");
    ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
    const Folder folder = Folder::Open(scratch.Path());
    ::alarm(10); // a FIFO waited on fails the test instead of hanging it
    EXPECT_EQ(folder.OpenForReading("file").ReadAll(), "bytes");
    // A link to a readable regular file is still refused as Link, for reading and for writing.
    EXPECT_EQ(KindOf([&] { folder.OpenForReading("link"); }), ErrorKind::Link);
    EXPECT_EQ(KindOf([&] { folder.OpenForWriting("link"); }), ErrorKind::Link);
    // A FIFO is refused as NotRegular rather than opened, both ways.
    EXPECT_EQ(KindOf([&] { folder.OpenForReading("fifo"); }), ErrorKind::NotRegular);
    EXPECT_EQ(KindOf([&] { folder.OpenForWriting("fifo"); }), ErrorKind::NotRegular);
    EXPECT_EQ(KindOf([&] { folder.OpenForReading("missing"); }), ErrorKind::NotFound);
    ::alarm(0);
    // StatusOf describes the link itself, and Has counts a link as present.
    EXPECT_EQ(folder.StatusOf("link").kind, FileKind::Link);
    EXPECT_TRUE(folder.Has("link"));
    EXPECT_FALSE(folder.Has("missing"));
}

// What a folder's checks and their messages are made of.
TEST(Folder, TellsItsOwnerAndWhoElseMayWrite) {
    Scratch scratch;
    fs::create_directory(scratch / "mine");
    ASSERT_EQ(::chmod((scratch / "mine").c_str(), 0700), 0);
    const FolderOwnership own = Folder::Open(scratch / "mine").Ownership();
    EXPECT_TRUE(own.byUser);
    EXPECT_FALSE(own.othersMayWrite);
    // With mode 0700 set just before, the access text is the octal mode.
    EXPECT_EQ(own.access, "mode 0700");
    EXPECT_EQ(own.owner, ThisUserName());
    // The owner text must contain the effective uid as "(uid N)", e.g. "(uid 1000)".
    EXPECT_NE(own.owner.find("(uid " + std::to_string(::geteuid()) + ")"), std::string::npos);
    // Group write (0770), other write (0702) and world-writable sticky (01777) all count as others
    // may write; the sticky bit does not exempt a folder here.
    for (const mode_t mode : {0770, 0702, 01777}) {
        ASSERT_EQ(::chmod((scratch / "mine").c_str(), mode), 0);
        EXPECT_TRUE(Folder::Open(scratch / "mine").Ownership().othersMayWrite) << mode;
    }
    const FolderOwnership root = Folder::Open("/").Ownership();
    EXPECT_TRUE(root.bySystem);
    // rfind at position 0 checks that the owner text starts with "root (uid 0)".
    EXPECT_EQ(root.owner.rfind("root (uid 0)", 0), 0u) << root.owner;
}

TEST(Folder, FollowsALinkedSubFolderOnlyWhenAsked) {
    Scratch scratch;
    fs::create_directory(scratch / "real");
    fs::create_directory_symlink("real", scratch / "linked");
    const Folder folder = Folder::Open(scratch.Path());
    EXPECT_EQ(KindOf([&] { folder.OpenFolder("linked"); }), ErrorKind::Link);
    // With follow set, the link opens and its FileIdentity equals the real folder's, so both
    // handles reach one directory.
    EXPECT_EQ(folder.OpenFolder("linked", true).Status().id, folder.OpenFolder("real").Status().id);
}

TEST(Folder, CreatesExclusivelyForThisUserAlone) {
    Scratch scratch;
    // The planted link is absolute and dangles, since scratch/target never exists.
    fs::create_symlink(scratch / "target", scratch / "planted");
    const Folder folder = Folder::Open(scratch.Path());
    File made = folder.CreateExclusive("new");
    made.WriteAll("new");
    // The new file gets 0600: read and write for its owner only.
    EXPECT_EQ(ModeOf(scratch / "new"), 0600u);
    EXPECT_EQ(KindOf([&] { folder.CreateExclusive("new"); }), ErrorKind::Exists);
    // Creating over the dangling link fails as Exists instead of following it, and the next check
    // shows no target was made through it.
    EXPECT_EQ(KindOf([&] { folder.CreateExclusive("planted"); }), ErrorKind::Exists);
    EXPECT_FALSE(fs::exists(scratch / "target"));
    EXPECT_EQ(ReadFile(scratch / "new"), "new");
}

#endif

// A listing cut at most gives that many of the folder's names, each one
// once; asked for more than there are, all of them.
TEST(Folder, ListsNoMoreNamesThanAskedFor) {
    Scratch scratch;
    // Kept sorted because std::includes below needs both ranges sorted.
    const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
    for (const std::string& name : names) {
        ASSERT_TRUE(WriteFile(scratch / name, "x"));
    }
    const Folder folder = Folder::Open(scratch.Path());
    // Limits below, at and above the five files: most 3 must list exactly 3 names, most 6 and
    // SIZE_MAX all 5.
    for (const std::size_t most : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{5},
                                   std::size_t{6}, SIZE_MAX}) {
        std::vector<std::string> listed;
        for (const FolderEntry& entry : folder.Entries(most)) {
            listed.push_back(entry.name);
        }
        // Sorting puts repeats side by side, so adjacent_find finding none means each name appears
        // once.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed.size(), std::min(most, names.size())) << most;
        EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end()) == listed.end()) << most;
        EXPECT_TRUE(std::includes(names.begin(), names.end(), listed.begin(), listed.end()))
            << most;
    }
}

TEST(Folder, TemporariesGetFreshNamesOfTheirPattern) {
    Scratch scratch;
    const Folder folder = Folder::Open(scratch.Path());
    std::string first;
    std::string second;
    const File a = folder.CreateTemporary(".tmp-", 6, first);
    const File b = folder.CreateTemporary(".tmp-", 6, second);
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        // 11 is the 5-character prefix ".tmp-" plus the 6 generated letters or digits.
        EXPECT_EQ(name.size(), 11u);
        EXPECT_EQ(name.rfind(".tmp-", 0), 0u);
        EXPECT_TRUE(std::all_of(name.begin() + 5, name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c));
        }));
        EXPECT_EQ(folder.StatusOf(name).kind, FileKind::Regular);
    }
}

TEST(Folder, TemporariesWithEveryNameTakenFailAsExisting) {
    Scratch scratch;
    // Named exactly the prefix, the only name a 0-character pattern can produce.
    ASSERT_TRUE(WriteFile(scratch / ".tmp-", "kept"));
    const Folder folder = Folder::Open(scratch.Path());
    std::string name;
    // No letters to vary: every try meets the same file, which stays as it was.
    EXPECT_EQ(KindOf([&] { folder.CreateTemporary(".tmp-", 0, name); }), ErrorKind::Exists);
    // The out-parameter holds the name tried even though creation failed.
    EXPECT_EQ(name, ".tmp-");
    EXPECT_EQ(ReadFile(scratch / ".tmp-"), "kept");
}

TEST(Folder, RenamesOverLinksAndUnlinksBetweenFolders) {
    Scratch scratch;
    fs::create_directory(scratch / "backups");
    ASSERT_TRUE(WriteFile(scratch / "save", "old"));
    ASSERT_TRUE(WriteFile(scratch / "temp", "new"));
    const Folder folder = Folder::Open(scratch.Path());
    const Folder backups = Folder::Open(scratch / "backups");
    const FileIdentity old = folder.StatusOf("save").id;

    // The source name is in folder and the new name in backups, so the link crosses folders.
    folder.HardLink("save", backups, "kept");
    EXPECT_EQ(backups.StatusOf("kept").id, old);
    EXPECT_EQ(folder.StatusOf("save").links, 2u);
    // Linking onto an existing name fails as Exists and leaves the old link, as the read of
    // backups/kept below shows.
    EXPECT_EQ(KindOf([&] { folder.HardLink("temp", backups, "kept"); }), ErrorKind::Exists);

    const FileIdentity fresh = folder.StatusOf("temp").id;
    // temp's file replaces save's; the old content now survives only through the backups link.
    folder.RenameOver("temp", folder, "save");
    folder.Flush();
    EXPECT_EQ(folder.StatusOf("save").id, fresh);
    EXPECT_FALSE(folder.Has("temp"));
    EXPECT_EQ(ReadFile(scratch / "save"), "new");
    EXPECT_EQ(ReadFile(scratch / "backups/kept"), "old");

    backups.UnlinkFile("kept");
    EXPECT_FALSE(backups.Has("kept"));
    // Unlinking a name already gone fails as NotFound.
    EXPECT_EQ(KindOf([&] { backups.UnlinkFile("kept"); }), ErrorKind::NotFound);
}

#ifndef _WIN32
TEST(Folder, UnlinksRegularFilesOnly) {
    Scratch scratch;
    fs::create_directory(scratch / "sub");
    fs::create_symlink("sub", scratch / "link");
    const Folder folder = Folder::Open(scratch.Path());
    // A folder and a link both fail as NotRegular, and the checks below show neither was removed.
    EXPECT_EQ(KindOf([&] { folder.UnlinkFile("sub"); }), ErrorKind::NotRegular);
    EXPECT_EQ(KindOf([&] { folder.UnlinkFile("link"); }), ErrorKind::NotRegular);
    EXPECT_TRUE(fs::is_directory(scratch / "sub"));
    EXPECT_TRUE(fs::is_symlink(scratch / "link"));
}

TEST(Folder, MakesFoldersForThisUserAlone) {
    Scratch scratch;
    const Folder folder = Folder::Open(scratch.Path());
    // true when the folder was made, false when the name exists already, with no throw.
    EXPECT_TRUE(folder.MakeFolder("mine"));
    EXPECT_FALSE(folder.MakeFolder("mine"));
    EXPECT_EQ(ModeOf(scratch / "mine"), 0700u);
    EXPECT_EQ(folder.OpenFolder("mine").Status().kind, FileKind::Folder);
}

#endif

TEST(OpenFolderChain, MakesTheMissingLevels) {
    Scratch scratch;
    // With create set, every missing level of the relative chain is made, and the handle is for
    // the last one.
    const Folder chain = OpenFolderChain(scratch.Path(), "velmoria-editor/backups/save-1", true);
    EXPECT_TRUE(fs::is_directory(scratch / "velmoria-editor/backups/save-1"));
#ifndef _WIN32
    // Levels in the middle get 0700 too.
    EXPECT_EQ(ModeOf(scratch / "velmoria-editor/backups"), 0700u);
#endif
    EXPECT_EQ(chain.Status().id,
              Folder::Open(scratch / "velmoria-editor/backups/save-1").Status().id);
    // Reached again without making anything.
    EXPECT_EQ(OpenFolderChain(scratch.Path(), "velmoria-editor/backups/save-1/", false).Status().id,
              chain.Status().id);
    // Without create, a missing level fails as NotFound.
    EXPECT_EQ(KindOf([&] { OpenFolderChain(scratch.Path(), "velmoria-editor/missing", false); }),
              ErrorKind::NotFound);
}

#ifndef _WIN32
TEST(OpenFolderChain, RefusesALinkPlantedOnTheWay) {
    Scratch scratch;
    fs::create_directories(scratch / "elsewhere/backups");
    fs::create_directory(scratch / "data");
    // The first level of the chain is a link to a tree that has a backups folder, so following it
    // would succeed.
    fs::create_symlink(scratch / "elsewhere", scratch / "data/velmoria-editor");
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create);
        try {
            OpenFolderChain(scratch / "data", "velmoria-editor/backups", create);
            // Reached only when no SystemError was thrown.
            ADD_FAILURE() << "went through the link";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::Link);
            // The message must name the refused level.
            EXPECT_NE(std::string(error.what()).find("velmoria-editor"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_TRUE(fs::is_symlink(scratch / "data/velmoria-editor"));
}

TEST(OpenFolderChain, RefusesALevelOthersMayWriteIn) {
    Scratch scratch;
    fs::create_directories(scratch / "a/b/c");
    // Each of world-, group- and other-writable on a middle level makes the walk Unsafe.
    for (const mode_t mode : {0777, 0770, 0702}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod((scratch / "a/b").c_str(), mode), 0);
        EXPECT_EQ(KindOf([&] { OpenFolderChain(scratch.Path(), "a/b/c", false); }),
                  ErrorKind::Unsafe);
    }
    // As /tmp is: the system's, writable by all, sticky.
    ASSERT_EQ(::chmod((scratch / "a/b").c_str(), 01777), 0);
    // Only as root is a/b owned by uid 0, the system, so only then must the sticky world-writable
    // level pass.
    if (::geteuid() == 0) {
        EXPECT_NO_THROW(OpenFolderChain(scratch.Path(), "a/b/c", false));
    }
    ASSERT_EQ(::chmod((scratch / "a/b").c_str(), 0700), 0);
    // At 0700 the same walk succeeds, so the refusals came from the mode alone.
    EXPECT_NO_THROW(OpenFolderChain(scratch.Path(), "a/b/c", false));
}

TEST(OpenFolderChain, RefusesALevelOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    Scratch scratch;
    fs::create_directories(scratch / "a/b");
    ASSERT_EQ(::chown((scratch / "a").c_str(), testing::kNobody, testing::kNobody), 0);
    EXPECT_EQ(KindOf([&] { OpenFolderChain(scratch.Path(), "a/b", false); }), ErrorKind::Unsafe);
    // The same levels seen by their owner: root's are the system's and fine,
    // but not another user's.
    ::chmod(scratch.Path().c_str(), 0755);
    ASSERT_EQ(::chown((scratch / "a").c_str(), 0, 0), 0);
    // Now a is root's and b is nobody's; the child below runs as nobody, so b is the walking
    // user's own.
    ASSERT_EQ(::chown((scratch / "a/b").c_str(), testing::kNobody, testing::kNobody), 0);
    ::chmod((scratch / "a").c_str(), 0755);
    // Exit code 2 means the child could not become nobody, 3 that the walk threw, 0 that it
    // passed.
    const int code = testing::RunInChild([&] {
        if (!testing::DropToNobody()) {
            return 2;
        }
        try {
            OpenFolderChain(scratch.Path(), "a/b", false);
            return 0;
        } catch (const SystemError& error) {
            return 3;
        }
    });
    EXPECT_EQ(code, 0);
}

#endif

TEST(OpenFolderChain, GoesOnlyDownFromItsRoot) {
    Scratch scratch;
    fs::create_directory(scratch / "a");
    // Climbing with .. or starting from an absolute path is rejected with std::invalid_argument.
    EXPECT_THROW(OpenFolderChain(scratch / "a", "../a", false), std::invalid_argument);
    EXPECT_THROW(OpenFolderChain(scratch / "a", "/etc", false), std::invalid_argument);
}

} // namespace
} // namespace velmoria::platform
