#pragma once
// Running the built velmoria-save, and the saves and folders its tests give it.

#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/ScopedEnv.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace velmoria::testing {

// A save with CR LF breaks: the name, the level, five more header lines, the entries.
inline std::string CrLfSave(const std::string& level, const std::vector<std::string>& entries,
                            const std::string& name = "Slot one") {
    return SaveBytes(Join(Header(name, level), entries), "\r\n");
}

// A folder of the test's own for the files it hands the tool. What the tool's
// saves replace is backed up into backups, apart from that folder and never
// in the user's data folder.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(kept_.isValid());
        backups = kept_.filePath(QStringLiteral("backups"));
        backupDir_ = std::make_unique<ScopedEnv>("VELMORIA_BACKUP_DIR", QFile::encodeName(backups));
    }
    void TearDown() override { backupDir_.reset(); }

    QString Path(const QString& name) const { return dir.filePath(name); }
    QString Fixture(const std::string& bytes, const QString& name = QStringLiteral("a.sav")) {
        const QString path = Path(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    QTemporaryDir dir;
    QString backups;

private:
    QTemporaryDir kept_;
    std::unique_ptr<ScopedEnv> backupDir_;
};

struct ToolRun {
    int exitCode = -1; // -1 when the tool crashed or hung
    std::string out;
    std::string err;
    long peakKib = -1; // the tool's peak resident size (RunToolBytes only)
};

inline ToolRun RunTool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    EXPECT_TRUE(p.waitForFinished(30000));
    ToolRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

inline ToolRun RunTool(const QStringList& args) {
    return RunTool(QStringLiteral(VELMORIA_SAVE_TOOL), args);
}

// Runs the tool with arguments as raw bytes (file names that are not UTF-8),
// standard input from the given bytes and standard output to outPath when
// one is given (for example /dev/full), in the folder cwd when one is given.
inline ToolRun RunToolBytes(const std::vector<std::string>& args, const std::string& input = {},
                            const std::string& outPath = {}, const std::string& cwd = {}) {
    ToolRun r;
    QTemporaryDir io;
    const std::string in = io.filePath("in").toStdString();
    const std::string out = outPath.empty() ? io.filePath("out").toStdString() : outPath;
    const std::string err = io.filePath("err").toStdString();
    EXPECT_TRUE(WriteFile(in, input));
    std::vector<std::string> words = {VELMORIA_SAVE_TOOL};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    int status = 0;
    rusage usage{};
    if (spawned == 0 && wait4(pid, &status, 0, &usage) == pid) {
        r.peakKib = usage.ru_maxrss;
        if (WIFEXITED(status)) {
            r.exitCode = WEXITSTATUS(status);
        }
    }
    if (outPath.empty()) {
        r.out = ReadFile(out);
    }
    r.err = ReadFile(err);
    return r;
}

} // namespace velmoria::testing
