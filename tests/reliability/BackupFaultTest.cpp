// A backup that cannot be made stops the save: the tool is run with its
// backup folder on a small private disk that is full or read-only.

#include "tests/reliability/FaultSupport.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

namespace velmoria::reliability {
namespace {

// The tool's path is supplied at build time through the VELMORIA_SAVE_TOOL macro.
constexpr const char* kTool = VELMORIA_SAVE_TOOL;

enum class BackupFault { Full, ReadOnly };

struct BackupFaultCase {
    const char* name;
    BackupFault fault;
};

// Each name becomes the suffix of its test instance through the naming lambda below.
constexpr BackupFaultCase kBackupFaults[] = {
    {"FullBackupDisk", BackupFault::Full},
    {"ReadOnlyBackupDisk", BackupFault::ReadOnly},
};

class BackupFaultTest : public ::testing::TestWithParam<BackupFaultCase> {};

TEST_P(BackupFaultTest, TheSaveIsRefusedAndNothingChanges) {
    const TempFolder top;
    const std::string game = top.File("game");
    const std::string backups = top.File("backups");
    const std::string scratch = top.File("scratch");
    ::mkdir(game.c_str(), 0755);
    ::mkdir(backups.c_str(), 0755);
    ::mkdir(scratch.c_str(), 0755);
    const std::string save = game + "/Profile one.sav";
    // A 64 KiB save, twice the 32 KiB given to the backup disk below.
    const std::string original = FixtureSave(64 * 1024);
    ASSERT_TRUE(WriteFile(save, original));

    // All results leave the lambda as strings in the report, checked after RunIsolated returns. A
    // "skip" entry ends the lambda early and skips the test.
    const Report r = RunIsolated([&](Report& report) {
        std::string why;
        if (!MountTinyDisk(backups, 32 * 1024, why)) {
            report["skip"] = why;
            return;
        }
        if (GetParam().fault == BackupFault::Full && !FillDisk(backups, 0, why)) {
            report["skip"] = why;
            return;
        }
        // The tiny disk is mounted first and then remounted read-only, so the tool finds the
        // backup folder there but cannot write to it.
        if (GetParam().fault == BackupFault::ReadOnly &&
            ::mount(nullptr, backups.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            report["skip"] = std::string("cannot make the disk read-only: ") + std::strerror(errno);
            return;
        }
        ::setenv("VELMORIA_BACKUP_DIR", backups.c_str(), 1);
        const ToolRun run = RunProgram({kTool, "edit", save, "--name", "Edited"}, scratch);
        report["exit"] = std::to_string(run.exitCode);
        report["err"] = run.err;
        report["out"] = run.out;
        // Besides the filler, at most the save's empty subfolder may be there.
        std::string left;
        // The filler entry is passed over; any other entry that is not a folder counts as stray,
        // and so does every entry inside a subfolder, so a subfolder "p" holding "x" adds "p/x ".
        for (const std::string& name : ListFolder(backups)) {
            if (name == "filler") {
                continue;
            }
            if (!IsFolder(backups + "/" + name)) {
                left += name + " ";
            }
            for (const std::string& inner : ListFolder(backups + "/" + name)) {
                left += name + "/" + inner + " ";
            }
        }
        report["stray"] = left;
    });
    if (r.count("skip") != 0) {
        GTEST_SKIP() << r.at("skip");
    }
    // Exit code 1 and no saved line mean the tool reported the refusal rather than a save.
    EXPECT_EQ(r.at("exit"), "1") << r.at("out");
    EXPECT_NE(r.at("err").find("No backup of it could be kept"), std::string::npos) << r.at("err");
    EXPECT_EQ(r.at("out").find(kSavedLine), std::string::npos) << r.at("out");
    EXPECT_EQ(ReadFile(save), original);
    // The game folder holding only the save shows no temporary was left beside it.
    EXPECT_EQ(ListFolder(game), std::vector<std::string>{"Profile one.sav"});
    EXPECT_EQ(r.at("stray"), "");
}

INSTANTIATE_TEST_SUITE_P(Backups, BackupFaultTest, ::testing::ValuesIn(kBackupFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmoria::reliability
