/*
 * Tests the settings file's lifecycle. EnsureIniFile writes the built-in default text only when
 * nothing, not even a dangling link, stands at the path; it reports Existed, Created or
 * CannotCreate and throws FileError naming the path when a write fails partway. LoadTasks reads
 * the file into a TaskList, giving an empty list for a missing file and throwing for an unreadable
 * one, and NoTasksLine explains an empty list. Cases that need lower privileges or a file size
 * limit run in a child process through RunInChild, which turns results and exceptions into exit
 * codes. Each TaskFiles test works in its own temporary folder.
 */
#include "tasks/TaskList.h"

#include "document/UserErrors.h"
#include "tasks/DefaultSettings.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace velmoria {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WriteFile;

// Path overloads, so the tests can pass fs::path straight to the string-based helpers.
std::string ReadFile(const fs::path& path) {
    return testing::ReadFile(path.string());
}
bool WriteFile(const fs::path& path, std::string_view bytes) {
    return testing::WriteFile(path.string(), bytes);
}

// Exit codes of the child processes below, beside an EnsureResult.
enum ChildCode : int {
    // 0 to 2 mirror the EnsureResult values, 3 and 4 report exceptions, and 80 and 81 report a
    // failed setup, kept apart so that a setup problem cannot pass for a result.
    kCodeExisted = 0,
    kCodeCreated = 1,
    kCodeCannotCreate = 2,
    kCodeFileError = 3,
    kCodeOtherError = 4,
    kCodeStillPrivileged = 80,
    kCodeNoPrivilegeDrop = 81,
};

int CodeOf(EnsureResult result) {
    switch (result) {
    case EnsureResult::Existed:
        return kCodeExisted;
    case EnsureResult::Created:
        return kCodeCreated;
    case EnsureResult::CannotCreate:
        return kCodeCannotCreate;
    }
    // Reached only for a value outside the three enumerators, which then reads as an error.
    return kCodeOtherError;
}

// Runs body in a child process and returns its exit code. Root writes into
// any folder, so asNobody first drops to the unprivileged "nobody" ids.
int RunInChild(const std::function<int()>& body, bool asNobody) {
    return testing::RunInChild([&]() -> int {
        // The drop is tried only when the effective user is root; if it fails, the child returns
        // kCodeNoPrivilegeDrop without running body.
        if (asNobody && geteuid() == 0 && !testing::DropToNobody()) {
            return kCodeNoPrivilegeDrop;
        }
        // Exceptions must not escape the child, so FileError and anything else become exit codes
        // the parent can tell apart.
        try {
            return body();
        } catch (const FileError&) {
            return kCodeFileError;
        } catch (...) {
            return kCodeOtherError;
        }
    });
}

class TaskFiles : public ::testing::Test {
protected:
    // A temporary folder that could not be made stops the test before any path is used;
    // QTemporaryDir removes the folder and its contents when the fixture is destroyed.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    fs::path PathOf(const fs::path& name) const { return Root() / name; }
    fs::path IniPath() const { return PathOf(kSettingsFileName); }
    fs::path Root() const { return fs::path(dir_.path().toStdString()); }

    QTemporaryDir dir_;
};

TEST_F(TaskFiles, EnsureWritesTheDefaultWhenMissing) {
    // A fresh folder has no settings file, so the first call must create it with exactly the
    // default text, which yields 27 tasks.
    ASSERT_EQ(EnsureIniFile(IniPath()), EnsureResult::Created);
    EXPECT_EQ(ReadFile(IniPath()), DefaultSettingsText());

    const TaskList tasks = LoadTasks(IniPath());
    const TaskList expected = TasksFromText(DefaultSettingsText());
    EXPECT_EQ(tasks.descriptions.size(), 27u);
    EXPECT_EQ(tasks.descriptions, expected.descriptions);
    EXPECT_EQ(tasks.TaskItemNames, expected.TaskItemNames);
}

TEST_F(TaskFiles, EnsureNeverTouchesAnExistingFile) {
    // Both an empty file and a user's own text count as existing, and neither their content nor
    // their modification time may change.
    for (const std::string& own : {std::string(), std::string("[Mine]\nItemName=saved.Global.x")}) {
        SCOPED_TRACE(own);
        EXPECT_TRUE(WriteFile(IniPath(), own));
        const fs::file_time_type before = fs::last_write_time(IniPath());
        EXPECT_EQ(EnsureIniFile(IniPath()), EnsureResult::Existed);
        EXPECT_EQ(ReadFile(IniPath()), own);
        EXPECT_EQ(fs::last_write_time(IniPath()), before);
        // Removed so the next pass starts with nothing at the path.
        ASSERT_TRUE(fs::remove(IniPath()));
    }
}

TEST_F(TaskFiles, EnsureDoesNotWriteThroughADanglingLink) {
    const fs::path target = PathOf("elsewhere.ini");
    // The link points at a file that does not exist; EnsureIniFile must treat the link as present
    // and not create its target.
    fs::create_symlink(target, IniPath());
    EXPECT_EQ(EnsureIniFile(IniPath()), EnsureResult::Existed);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(TaskFiles, EnsureCannotCreateBesideARegularFileOrInAMissingFolder) {
    EXPECT_TRUE(WriteFile(PathOf("plain"), "x"));
    // A regular file in a folder's place and a missing folder both give CannotCreate, and no
    // folder is made along the way.
    EXPECT_EQ(EnsureIniFile(PathOf("plain/VelmoraSavedGameEditor.ini")),
              EnsureResult::CannotCreate);
    EXPECT_EQ(EnsureIniFile(PathOf("absent/VelmoraSavedGameEditor.ini")),
              EnsureResult::CannotCreate);
    EXPECT_FALSE(fs::exists(PathOf("absent")));
}

TEST_F(TaskFiles, EnsureCannotCreateInAReadOnlyFolder) {
    // The child runs as nobody, so it must be able to reach the folder.
    using fs::perms;
    // Others need read and execute on the root so the nobody user can reach locked, which then has
    // no write bits for anyone.
    fs::permissions(Root(), perms::owner_all | perms::others_read | perms::others_exec);
    const fs::path locked = PathOf("locked");
    ASSERT_TRUE(fs::create_directory(locked));
    fs::permissions(locked, perms::owner_read | perms::owner_exec | perms::others_read |
                                perms::others_exec);
    const fs::path ini = locked / "VelmoraSavedGameEditor.ini";
    const std::string lockedBytes = locked.string();

    const int code = RunInChild(
        [&] {
            // The child checks that it can enter the folder but not write there before calling
            // EnsureIniFile; otherwise it reports kCodeStillPrivileged, so a setup problem is not
            // taken for the result.
            if (access(lockedBytes.c_str(), X_OK) != 0 || access(lockedBytes.c_str(), W_OK) == 0) {
                return static_cast<int>(kCodeStillPrivileged);
            }
            return CodeOf(EnsureIniFile(ini));
        },
        true);
    EXPECT_EQ(code, kCodeCannotCreate);
    EXPECT_FALSE(fs::exists(ini));
    // Write access is given back so the temporary folder can be removed.
    fs::permissions(locked, perms::owner_all);
}

TEST_F(TaskFiles, EnsureFailingMidWriteThrowsAndLeavesNoFile) {
    const fs::path ini = IniPath();
    const int code = RunInChild(
        [&] {
            // A file size limit below the default's size makes the write fail.
            if (!testing::LimitFileSize(100)) {
                return static_cast<int>(kCodeOtherError);
            }
            try {
                return CodeOf(EnsureIniFile(ini));
            } catch (const FileError& error) {
                const std::string message = error.what();
                // A FileError counts only if its message holds the path in double quotes; any
                // other message gives kCodeOtherError.
                return message.find("\"" + ini.string() + "\"") != std::string::npos
                           ? static_cast<int>(kCodeFileError)
                           : static_cast<int>(kCodeOtherError);
            }
        },
        false);
    EXPECT_EQ(code, kCodeFileError);
    // No partial file may be left after the failed write.
    EXPECT_FALSE(fs::exists(ini));
}

TEST_F(TaskFiles, LoadTasksOfAMissingFileIsEmpty) {
    // A missing file is not an error for LoadTasks.
    const TaskList tasks = LoadTasks(IniPath());
    EXPECT_TRUE(tasks.descriptions.empty());
    EXPECT_TRUE(tasks.TaskItemNames.empty());
}

TEST_F(TaskFiles, LoadTasksUsesAUserFileAsItStands) {
    // Mixed LF and CRLF breaks; tasks come in file order, not sorted, and [A], which has no
    // Description, takes kNoDescription.
    EXPECT_TRUE(WriteFile(IniPath(), "[Z]\nDescription=Last first\nItemName=saved.Global.z\n\n"
                                     "[A]\r\nItemName=saved.Global.a\r\n"));
    EXPECT_EQ(EnsureIniFile(IniPath()), EnsureResult::Existed);
    const TaskList tasks = LoadTasks(IniPath());
    EXPECT_EQ(tasks.descriptions,
              (std::vector<std::string>{"Last first", std::string(kNoDescription)}));
    EXPECT_EQ(tasks.TaskItemNames, (std::vector<std::string>{"saved.Global.z", "saved.Global.a"}));
}

TEST_F(TaskFiles, LoadTasksOfSomethingUnreadableThrowsNamingIt) {
    // A folder in the file's place cannot be read as a file, so LoadTasks must throw with the
    // quoted path in its message.
    ASSERT_TRUE(fs::create_directory(IniPath()));
    try {
        LoadTasks(IniPath());
        // Reached only if no exception was thrown.
        FAIL() << "no error for a folder in the file's place";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("\"" + IniPath().string() + "\""),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(TaskFiles, NoTasksLineSaysWhyTheListIsEmpty) {
    using namespace std::string_view_literals;
    struct Case {
        const char* name;
        std::optional<std::string_view> bytes; // none: no file
        const char* line;                      // null: no line
    };
    // A file with any section, even one with no keys, gives no line; a file whose bytes hold no
    // recognised header and a missing file each get their own ending after the quoted path.
    const Case cases[] = {
        {"tasks", "[A]\r\nItemName=saved.Global.rank\r\n", nullptr},
        {"a section alone", "[A]", nullptr},
        {"empty", "", "\" holds no task sections"},
        {"keys without a section", "ItemName=saved.Global.rank\r\n", "\" holds no task sections"},
        // Saved by an editor as UTF-16: no line begins with a bracket.
        {"UTF-16", "\xff\xfe[\0R\0a\0n\0k\0]\0\r\0\n\0"sv, "\" holds no task sections"},
        {"no settings text", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, "\" holds no task sections"},
        {"missing", std::nullopt, "\" is not there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path ini = PathOf(std::string(c.name) + ".ini");
        if (c.bytes) {
            ASSERT_TRUE(WriteFile(ini, *c.bytes));
        }
        const std::optional<LogLine> line = NoTasksLine(LoadTasks(ini), ini);
        if (c.line == nullptr) {
            EXPECT_FALSE(line.has_value());
            continue;
        }
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(LineBytes(*line),
                  "No common tasks: the settings file \"" + ini.string() + c.line);
        // The path stands apart, for each window to show its own way.
        ASSERT_EQ(line->size(), 3u);
        // The path is the middle of three parts, with text on either side of it.
        EXPECT_EQ((*line)[1].kind, LogPart::Kind::Path);
    }
    // A link to nothing is no file.
    const fs::path link = PathOf("dangling.ini");
    // gone.ini is never made, so the link dangles and counts as a missing file.
    fs::create_symlink(PathOf("gone.ini"), link);
    const std::optional<LogLine> line = NoTasksLine(LoadTasks(link), link);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(LineBytes(*line),
              "No common tasks: the settings file \"" + link.string() + "\" is not there");
}

TEST(SettingsPathFor, ReplacesTheExecutablesFileName) {
    // Only the last path component is replaced by the settings file name; the folder part, whether
    // absolute, relative or empty, is kept.
    EXPECT_EQ(SettingsPathFor("/opt/velmoria/bin/velmoria-editor"),
              "/opt/velmoria/bin/VelmoraSavedGameEditor.ini");
    EXPECT_EQ(SettingsPathFor("/velmoria-editor"), "/VelmoraSavedGameEditor.ini");
    EXPECT_EQ(SettingsPathFor("bin/velmoria-editor"), "bin/VelmoraSavedGameEditor.ini");
    EXPECT_EQ(SettingsPathFor("velmoria-editor"), "VelmoraSavedGameEditor.ini");
    // The name's bytes as they are, whether or not they are UTF-8.
    EXPECT_EQ(SettingsPathFor("/opt/\xff\xfe/velmoria-editor"),
              "/opt/\xff\xfe/VelmoraSavedGameEditor.ini");
}

TEST_F(TaskFiles, EnsureAndLoadWorkInAFolderNamedByNonUtf8Bytes) {
    // The lone high bytes make the folder name invalid as UTF-8, so its native bytes must pass
    // through SettingsPathFor, EnsureIniFile and LoadTasks unchanged.
    const fs::path folder = PathOf("latin1-\xe9t\xe9");
    ASSERT_TRUE(fs::create_directory(folder));
    const fs::path ini = SettingsPathFor(folder / "velmoria-editor");
    ASSERT_EQ(EnsureIniFile(ini), EnsureResult::Created);
    EXPECT_EQ(ReadFile(ini), DefaultSettingsText());
    EXPECT_EQ(LoadTasks(ini).descriptions.size(), 27u);
}

TEST(IniCreateFailedMessage, HasItsSingleCarriageReturn) {
    // The two sentences are split by one bare carriage return and no newline.
    EXPECT_EQ(kIniCreateFailedMessage,
              "Could not find or create ini file \rIt is possible that you are running from a "
              "read-only location, like a cd.");
}

} // namespace
} // namespace velmoria
