/*
 * Tests how the user's data, home and program folders are found from the environment and the
 * password database, and that the backup root agrees with the user data folder. ScopedEnv sets a
 * variable for one scope, so each case runs under its own XDG_DATA_HOME and HOME.
 */
#include "platform/KnownFolders.h"

#include "document/SaveBackups.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace velmoria::platform {
namespace {

using testing::ScopedEnv;

namespace fs = std::filesystem;

// The backup folder the core finds.
fs::path CoresBackupRoot() {
    // Normalised so trailing slashes and ".." segments cannot make equal paths differ.
    return BackupRoot().lexically_normal();
}

fs::path OurBackupRoot() {
    return (UserDataFolder() / "velmoria-editor" / "backups").lexically_normal();
}

fs::path HomeOfTheUser() {
    const passwd* entry = ::getpwuid(::geteuid());
    // Empty when the effective uid has no password entry.
    return entry != nullptr ? fs::path(entry->pw_dir) : fs::path();
}

struct DataCase {
    const char* xdg;
    const char* home;
};

TEST(UserDataFolder, IsTheFolderTheBackupsAreKeptInToday) {
    const ScopedEnv noOverride("VELMORIA_BACKUP_DIR", "");
    // XDG_DATA_HOME with and without a trailing slash, then HOME alone, plain, with a slash, and
    // with "//" and "..".
    for (const DataCase& c :
         {DataCase{"/srv/data", "/home/u"}, DataCase{"/srv/data/", "/home/u"},
          DataCase{"", "/home/u"}, DataCase{"", "/home/u/"}, DataCase{"", "/home//u/../v"}}) {
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + c.xdg + " HOME=" + c.home);
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(OurBackupRoot(), CoresBackupRoot());
    }
}

// Where a relative or missing setting would put the user's data in whatever
// folder the program runs in, or at the top of the file system; and a name
// that is no UTF-8, which Qt's strings would change into another name.
TEST(UserDataFolder, IgnoresRelativeOrMissingSettings) {
    struct Case {
        const char* xdg;
        const char* home;
        fs::path expected;
    };
    const fs::path users = HomeOfTheUser();
    ASSERT_FALSE(users.empty());
    // A relative XDG_DATA_HOME falls back to HOME/.local/share; an empty or relative HOME falls
    // back to the password entry's home; a non-UTF-8 absolute path is kept as it is.
    for (const Case& c :
         {Case{"relative/data", "/home/u", "/home/u/.local/share"},
          Case{"", "", users / ".local/share"}, Case{"", "relative-home", users / ".local/share"},
          Case{"/\xe9t\xe9", "/home/u", "/\xe9t\xe9"}}) {
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + c.xdg + " HOME=" + c.home);
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(UserDataFolder().lexically_normal(), c.expected.lexically_normal());
    }
}

TEST(HomeFolder, IsHomeCleanedElseTheUsersOwn) {
    {
        const ScopedEnv home("HOME", "/home/u/");
        EXPECT_EQ(HomeFolder(), "/home/u");
    }
    const ScopedEnv home("HOME", "");
    // With HOME empty, the password entry's home is used.
    EXPECT_EQ(HomeFolder(), HomeOfTheUser().lexically_normal());
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
    const fs::path program = ProgramFile();
    EXPECT_TRUE(program.is_absolute());
    EXPECT_EQ(program.filename(), "platform_tests");
    EXPECT_TRUE(fs::is_regular_file(program));
    EXPECT_EQ(ProgramFolder(), program.parent_path());
}

TEST(PathFromEnvironment, TakesAnEmptyValueForMissing) {
    const ScopedEnv set("VELMORIA_PLATFORM_TEST", "/some/where");
    EXPECT_EQ(PathFromEnvironment("VELMORIA_PLATFORM_TEST"), fs::path("/some/where"));
    const ScopedEnv empty("VELMORIA_PLATFORM_TEST", "");
    // An empty value reads as std::nullopt, like an unset one.
    EXPECT_EQ(PathFromEnvironment("VELMORIA_PLATFORM_TEST"), std::nullopt);
}

} // namespace
} // namespace velmoria::platform
