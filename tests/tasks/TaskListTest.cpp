#include "tasks/TaskList.h"

#include "tasks/DefaultSettings.h"
#include "document/UserErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmoria {
namespace {

std::string ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<unreadable>";
    }
    return file.readAll().toStdString();
}

void WriteAll(const QString& path, std::string_view bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// Exit codes of the child processes below, beside an EnsureResult.
enum ChildCode : int {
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
    return kCodeOtherError;
}

// Runs body in a child process and returns its exit code. Root writes into
// any folder, so asNobody first drops to the unprivileged "nobody" ids.
int RunInChild(const std::function<int()>& body, bool asNobody) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        int code = kCodeOtherError;
        if (asNobody && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(kCodeNoPrivilegeDrop);
        }
        try {
            code = body();
        } catch (const FileError&) {
            code = kCodeFileError;
        } catch (...) {
            code = kCodeOtherError;
        }
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

class TaskFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString PathOf(const QString& name) const { return dir_.filePath(name); }
    QString IniPath() const {
        return PathOf(QString::fromLatin1(kSettingsFileName.data(),
                                          static_cast<qsizetype>(kSettingsFileName.size())));
    }

    QTemporaryDir dir_;
};

TEST_F(TaskFiles, EnsureWritesTheDefaultWhenMissing) {
    ASSERT_EQ(EnsureIniFile(IniPath()), EnsureResult::Created);
    EXPECT_EQ(ReadAll(IniPath()), DefaultSettingsText());

    const TaskList tasks = LoadTasks(IniPath());
    const TaskList expected = TasksFromText(DefaultSettingsText());
    EXPECT_EQ(tasks.descriptions.size(), 27u);
    EXPECT_EQ(tasks.descriptions, expected.descriptions);
    EXPECT_EQ(tasks.TaskItemNames, expected.TaskItemNames);
}

TEST_F(TaskFiles, EnsureNeverTouchesAnExistingFile) {
    for (const std::string& own : {std::string(), std::string("[Mine]\nItemName=saved.Global.x")}) {
        SCOPED_TRACE(own);
        WriteAll(IniPath(), own);
        const QDateTime before = QFileInfo(IniPath()).lastModified();
        EXPECT_EQ(EnsureIniFile(IniPath()), EnsureResult::Existed);
        EXPECT_EQ(ReadAll(IniPath()), own);
        EXPECT_EQ(QFileInfo(IniPath()).lastModified(), before);
        ASSERT_TRUE(QFile::remove(IniPath()));
    }
}

TEST_F(TaskFiles, EnsureDoesNotWriteThroughADanglingLink) {
    const QString target = PathOf("elsewhere.ini");
    ASSERT_TRUE(QFile::link(target, IniPath()));
    EXPECT_EQ(EnsureIniFile(IniPath()), EnsureResult::Existed);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(TaskFiles, EnsureCannotCreateBesideARegularFileOrInAMissingFolder) {
    WriteAll(PathOf("plain"), "x");
    EXPECT_EQ(EnsureIniFile(PathOf("plain/VelmoraSavedGameEditor.ini")),
              EnsureResult::CannotCreate);
    EXPECT_EQ(EnsureIniFile(PathOf("absent/VelmoraSavedGameEditor.ini")),
              EnsureResult::CannotCreate);
    EXPECT_FALSE(QFileInfo::exists(PathOf("absent")));
}

TEST_F(TaskFiles, EnsureCannotCreateInAReadOnlyFolder) {
    // The child runs as nobody, so it must be able to reach the folder.
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::ExeOther));
    const QString locked = PathOf("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
    const QString ini = QDir(locked).filePath("VelmoraSavedGameEditor.ini");
    const std::string lockedBytes = QFile::encodeName(locked).toStdString();

    const int code = RunInChild(
        [&] {
            if (access(lockedBytes.c_str(), X_OK) != 0 || access(lockedBytes.c_str(), W_OK) == 0) {
                return static_cast<int>(kCodeStillPrivileged);
            }
            return CodeOf(EnsureIniFile(ini));
        },
        true);
    EXPECT_EQ(code, kCodeCannotCreate);
    EXPECT_FALSE(QFileInfo::exists(ini));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(TaskFiles, EnsureFailingMidWriteThrowsAndLeavesNoFile) {
    const QString ini = IniPath();
    const int code = RunInChild(
        [&] {
            // A file size limit below the default's size makes the write fail.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{100, 100};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return static_cast<int>(kCodeOtherError);
            }
            try {
                return CodeOf(EnsureIniFile(ini));
            } catch (const FileError& error) {
                const std::string message = error.what();
                const std::string path = QFile::encodeName(ini).toStdString();
                return message.find("\"" + path + "\"") != std::string::npos
                           ? static_cast<int>(kCodeFileError)
                           : static_cast<int>(kCodeOtherError);
            }
        },
        false);
    EXPECT_EQ(code, kCodeFileError);
    EXPECT_FALSE(QFileInfo::exists(ini));
}

TEST_F(TaskFiles, LoadTasksOfAMissingFileIsEmpty) {
    const TaskList tasks = LoadTasks(IniPath());
    EXPECT_TRUE(tasks.descriptions.empty());
    EXPECT_TRUE(tasks.TaskItemNames.empty());
}

TEST_F(TaskFiles, LoadTasksUsesAUserFileAsItStands) {
    WriteAll(IniPath(), "[Z]\nDescription=Last first\nItemName=saved.Global.z\n\n"
                        "[A]\r\nItemName=saved.Global.a\r\n");
    EXPECT_EQ(EnsureIniFile(IniPath()), EnsureResult::Existed);
    const TaskList tasks = LoadTasks(IniPath());
    EXPECT_EQ(tasks.descriptions,
              (std::vector<std::string>{"Last first", std::string(kNoDescription)}));
    EXPECT_EQ(tasks.TaskItemNames, (std::vector<std::string>{"saved.Global.z", "saved.Global.a"}));
}

TEST_F(TaskFiles, LoadTasksOfSomethingUnreadableThrowsNamingIt) {
    ASSERT_TRUE(QDir().mkdir(IniPath()));
    try {
        LoadTasks(IniPath());
        FAIL() << "no error for a folder in the file's place";
    } catch (const FileError& error) {
        const std::string path = QFile::encodeName(IniPath()).toStdString();
        EXPECT_NE(std::string(error.what()).find("\"" + path + "\""), std::string::npos)
            << error.what();
    }
}

TEST(SettingsPathFor, ReplacesTheExecutablesFileName) {
    EXPECT_EQ(SettingsPathFor("/opt/velmoria/bin/velmoria-editor"),
              "/opt/velmoria/bin/VelmoraSavedGameEditor.ini");
    EXPECT_EQ(SettingsPathFor("/velmoria-editor"), "/VelmoraSavedGameEditor.ini");
    EXPECT_EQ(SettingsPathFor("bin/velmoria-editor"), "bin/VelmoraSavedGameEditor.ini");
}

TEST(IniCreateFailedMessage, HasItsSingleCarriageReturn) {
    EXPECT_EQ(kIniCreateFailedMessage,
              "Could not find or create ini file \rIt is possible that you are running from a "
              "read-only location, like a cd.");
}

} // namespace
} // namespace velmoria
