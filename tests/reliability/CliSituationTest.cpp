// The file situations of velmoria-save edit: what -o may name, the link a
// save is reached through, and many runs editing one file at once.

#include "tests/reliability/FaultSupport.h"

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>

namespace velmoria::reliability {
namespace {

// Path of the tool from the build. RunProgram hands argv[0] to execv, which does not search PATH,
// so this must name the binary itself.
const std::string kTool = VELMORIA_SAVE_TOOL;

// One -o target: the name of an entry the test makes in its folder (an empty name passes an empty
// argument), the exit code expected, and text the tool's stderr must contain.
struct OutputCase {
    const char* name;
    int exitCode;
    const char* said; // in the error
};

// Each -o target is made by name in the scene below.
const OutputCase kOutputs[] = {
    {"fifo", 1, "Not a regular file"},         {"device", 1, "Not a regular file"},
    {"socket", 1, "Not a regular file"},       {"folder", 1, "Is a directory"},
    {"dangling", 1, "dangling symbolic link"}, {"loop", 1, "Too many levels of symbolic links"},
    {"", 2, "-o needs a file name"},
};

// Prints the parameter in gtest messages; an empty name shows as "empty".
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << (*c.name ? c.name : "empty");
}

class CliOutputs : public ::testing::TestWithParam<OutputCase> {};

TEST_P(CliOutputs, AnOutputThatIsNoRegularFileIsRefusedAndLeftAsItWas) {
    const OutputCase& c = GetParam();
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    const std::string original = FixtureSave(4096);
    ASSERT_TRUE(WriteFile(save, original));
    ASSERT_EQ(::mkfifo(temp.File("fifo").c_str(), 0644), 0);
    // A link to /dev/null, so the target is a device reached through a symbolic link.
    ASSERT_EQ(::symlink("/dev/null", temp.File("device").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array; snprintf keeps the copy inside it and ends it with a NUL. bind
    // then makes the socket file, which stays until the temp folder is removed.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", temp.File("socket").c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::mkdir(temp.File("folder").c_str(), 0755), 0);
    // Relative targets resolve inside the temp folder: "nowhere" does not exist there, and the
    // next link names itself, so resolving it never ends.
    ASSERT_EQ(::symlink("nowhere", temp.File("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop", temp.File("loop").c_str()), 0);
    // Taken after all targets exist, so a temporary left behind or a target replaced by the tool
    // changes the listing.
    const std::vector<std::string> before = ListFolder(temp.path());

    const std::string target = *c.name ? temp.File(c.name) : "";
    // RunProgram makes its capture folder under /tmp, outside temp, so that folder never shows in
    // the listing.
    const ToolRun run = RunProgram({kTool, "edit", save, "--name", "Edited", "-o", target}, "/tmp");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(save), original);
    EXPECT_EQ(ListFolder(temp.path()), before) << "something was made or replaced";
    // Whatever the case, the fifo must still be a fifo; a save that renamed a new file over it
    // would leave a regular file.
    struct stat st {};
    ASSERT_EQ(::lstat(temp.File("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::close(sock);
}

// Test names must be non-empty identifiers, so the empty case is named "empty".
INSTANTIATE_TEST_SUITE_P(Outputs, CliOutputs, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<OutputCase>& info) {
                             return std::string(*info.param.name ? info.param.name : "empty");
                         });

// With -o given twice, the empty first one must still be a usage error (exit 2). The later -o must
// not take over, so x.sav must never be created.
TEST(CliOutputs, AnEmptyOutputCannotHideASecondOne) {
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    ASSERT_TRUE(WriteFile(save, FixtureSave(4096)));
    const ToolRun run =
        RunProgram({kTool, "edit", save, "-o", "", "-o", temp.File("x.sav")}, "/tmp");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_FALSE(Exists(temp.File("x.sav")));
}

// Opening a fifo for reading can wait forever for a writer. The alarm is set before exec and
// outlives it, so it ends a tool that blocks and the test fails instead of hanging.
TEST(CliReads, ACheckOfAFifoIsRefusedAtOnce) {
    TempFolder temp;
    ASSERT_EQ(::mkfifo(temp.File("fifo.sav").c_str(), 0644), 0);
    const ToolRun run =
        RunProgram({kTool, "check", temp.File("fifo.sav")}, "/tmp", [] { ::alarm(10); });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("Not a regular file"), std::string::npos) << run.err;
}

// The edit must write through the link into profile.sav and leave link.sav a symbolic link.
// Renaming a new file onto the link's path would make it a regular file and fail the lstat check.
TEST(CliEdits, AnEditThroughALinkWritesTheFileAndKeepsTheLink) {
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    ASSERT_TRUE(WriteFile(save, FixtureSave(4096)));
    ASSERT_EQ(::symlink("profile.sav", temp.File("link.sav").c_str()), 0);
    const ToolRun run =
        RunProgram({kTool, "edit", temp.File("link.sav"), "--name", "Via link"}, "/tmp");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(ReadFile(save).find("Via link\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::lstat(temp.File("link.sav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ListFolder(temp.path()), (std::vector<std::string>{"link.sav", "profile.sav"}));
}

// Every run that reports success has its change in the final file.
TEST(CliEdits, ConcurrentEditsOfOneFileAreNeverLost) {
    // All 200 processes start before any is waited for, and each sets its own entry, so the edits
    // of the one file overlap.
    constexpr int kRuns = 200;
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    ASSERT_TRUE(WriteFile(save, FixtureSave(16 * 1024)));
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
        // Run i sets entry var(100000+i) to run<i>; for example, run 7 sets saved.Global.var100007
        // to run7.
        const std::string entry = "saved.Global.var" + std::to_string(100000 + i);
        const std::string value = "run" + std::to_string(i);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Output is dropped so 200 runs do not flood the test log. When exec fails, _exit(127)
            // skips the exit handlers copied from the parent and counts as a failed run.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(kTool.c_str(), kTool.c_str(), "edit", save.c_str(), "--set", entry.c_str(),
                    value.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        runs.push_back(pid);
    }
    std::vector<int> succeeded;
    for (int i = 0; i < kRuns; ++i) {
        int status = 0;
        ::waitpid(runs[static_cast<std::size_t>(i)], &status, 0);
        // Only a normal exit with status 0 counts as a reported success; a kill or an exit 127
        // does not.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            succeeded.push_back(i);
        }
    }
    // Every run must succeed: the runs are expected to wait for one another, not fail.
    EXPECT_EQ(succeeded.size(), static_cast<std::size_t>(kRuns)) << "runs failed under the lock";
    const std::string final = ReadFile(save);
    int lost = 0;
    for (const int i : succeeded) {
        // The whole line is searched, prefix and newline included, so run 1's "var100001|run1\n"
        // cannot match inside var100010 or run10.
        const std::string line =
            "saved.Global.var" + std::to_string(100000 + i) + "|run" + std::to_string(i) + "\n";
        lost += final.find(line) == std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lost, 0) << "of " << succeeded.size() << " reported edits";
    // No other file may stay beside the save.
    EXPECT_EQ(ListFolder(temp.path()), std::vector<std::string>{"profile.sav"});
}

// SIGINT or SIGTERM at any moment of an edit leaves the old or the new file
// and no temporary beside it. The moments are spread over the edit's run.
TEST(CliEdits, AnInterruptedEditLeavesNoTemporary) {
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    // 8 MiB makes each edit long enough for a signal to land part-way through it.
    const std::string original = FixtureSave(8 * 1024 * 1024);
    ASSERT_TRUE(WriteFile(save, original));
    // Kept outside the temp folder so backups never show in its listing. TempFolder does not
    // remove it, hence the RemoveTree at the end.
    const std::string backups = temp.path() + "-backups";
    int interrupted = 0;
    for (int run = 0; run < 24; ++run) {
        // Even runs get SIGINT and odd ones SIGTERM. The wait before the kill grows by 5 ms per
        // run, from 0 for run 0 to 115 ms for run 23.
        const int signal = run % 2 == 0 ? SIGINT : SIGTERM;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("VELMORIA_BACKUP_DIR", backups.c_str(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(kTool.c_str(), kTool.c_str(), "edit", save.c_str(), "--name",
                    ("Run " + std::to_string(run)).c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(5000 * run));
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        interrupted += WIFSIGNALED(status) && WTERMSIG(status) == signal ? 1 : 0;
        // A tool that catches the signal must still die by it, and any exit code other than 0
        // fails. Exit 0 is accepted for a run that finished before the signal reached it.
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "run " << run << " status " << status;
        // Checked after every run, so a temporary left at any moment is caught.
        EXPECT_EQ(ListFolder(temp.path()), std::vector<std::string>{"profile.sav"})
            << "run " << run;
    }
    // Unless at least one kill lands mid-edit, the runs test nothing.
    EXPECT_GT(interrupted, 0) << "no run was interrupted";
    RemoveTree(backups);
}

// FUSE file systems from disk images, as a player's USB stick or a game's
// FAT partition: mounted where this machine lets the test, else skipped.
class FuseMount {
public:
    // kind: "vfat" (fusefat) or "exfat" (exfat-fuse on a loop device).
    FuseMount(const std::string& kind, const std::string& base) : kind_(kind) {
        // The image and the mount point live under the test's folder. The mount point is made even
        // when the mount is skipped, and the destructor removes it.
        image_ = base + "/disk.img";
        dir_ = base + "/mnt";
        ::mkdir(dir_.c_str(), 0755);
        // A set why_ makes the test skip; each later failure in this constructor sets it too.
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "needs root and /dev/fuse to mount a FUSE file system";
            return;
        }
        const std::string make = kind == "vfat" ? "mkfs.vfat" : "mkfs.exfat";
        // truncate makes a 64 MiB image and then the file system is built in it; a nonzero result
        // from either leaves why_ saying so.
        if (!Run("truncate -s 64M " + image_) || !Run(make + " " + image_)) {
            why_ = make + " is not installed or failed";
            return;
        }
        if (kind == "vfat") {
            // fusefat mounts the image file directly, while exfat-fuse is given a loop device made
            // from the image.
            mounted_ = Run("fusefat -o rw+ " + image_ + " " + dir_);
        } else {
            // losetup -f --show attaches the image to a free loop device and prints the device's
            // path.
            const std::string attach = "losetup -f --show " + image_;
            if (FILE* p = ::popen(attach.c_str(), "r")) {
                char line[256] = {};
                if (std::fgets(line, sizeof line, p) != nullptr) {
                    loop_ = std::string(line);
                    // Strips the trailing newline. A line of only "\n" gives npos, which +1 wraps
                    // to 0, so the whole line is erased and no mount is tried.
                    loop_.erase(loop_.find_last_not_of("\n") + 1);
                }
                ::pclose(p);
            }
            mounted_ = !loop_.empty() && Run("mount.exfat-fuse " + loop_ + " " + dir_);
        }
        if (!mounted_) {
            why_ = "cannot mount " + kind + " here (no fusefat, exfat-fuse or loop device)";
        }
    }
    // Unmounts only what was mounted, retrying every 100 ms for up to 50 tries (5 s) while the
    // file system is busy, then lazily with -z. The loop device, image and mount point are removed
    // only after that.
    ~FuseMount() {
        if (mounted_) {
            int tries = 0;
            for (; tries < 50 && !Run("fusermount -u " + dir_); ++tries) {
                ::usleep(100000);
            }
            if (tries == 50) {
                Run("fusermount -uz " + dir_); // a daemon that died leaves a dead mount
            }
        }
        if (!loop_.empty()) {
            Run("losetup -d " + loop_);
        }
        ::unlink(image_.c_str());
        ::rmdir(dir_.c_str());
    }
    // Not copyable: a copy's destructor would unmount and delete a second time.
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;
    const std::string& Why() const { return why_; }
    std::string File(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& Dir() const { return dir_; }

private:
    // std::system gives 0 only when the shell ran and the command exited 0; all output is
    // silenced.
    static bool Run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    std::string kind_;
    std::string image_;
    std::string dir_;
    std::string loop_;
    // Set only by a successful mount; the destructor unmounts only then.
    bool mounted_ = false;
    std::string why_;
};

// Both ignore letter case in names. The file written back keeps the name it
// has on disk whatever the case it was typed in, and its backups stay in one
// place; an edit that reports success left exactly the new bytes.
class FuseEdits : public ::testing::TestWithParam<const char*> {};

TEST_P(FuseEdits, AnEditKeepsTheNameOnDiskAndReportsOnlyWhatReadsBack) {
    TempFolder temp;
    const FuseMount disk(GetParam(), temp.path());
    if (!disk.Why().empty()) {
        GTEST_SKIP() << disk.Why();
    }
    const std::string original = FixtureSave(256 * 1024);
    ASSERT_TRUE(WriteFile(disk.File("S3.sav"), original));
    const std::string backups = temp.path() + "/backups";
    // Runs in the tool's process before exec, so only the in-place run sees the backup folder.
    const auto withBackups = [&] { ::setenv("VELMORIA_BACKUP_DIR", backups.c_str(), 1); };
    std::string expected = original;
    for (const char* typed : {"s3.sav", "S3.SAV", "S3.sav"}) {
        const std::string name = std::string("Edited as ") + typed + ", a longer name than before";
        const std::string wanted = temp.File("wanted.sav");
        ASSERT_EQ(
            RunProgram({kTool, "edit", disk.File(typed), "--name", name, "-o", wanted}, temp.path())
                .exitCode,
            0);
        const ToolRun run =
            RunProgram({kTool, "edit", disk.File(typed), "--name", name}, temp.path(), withBackups);
        // Read under the name on disk, whatever spelling the tool was given.
        const std::string now = ReadFile(disk.File("S3.sav"));
        // exFAT takes every step of a save; vfat's FUSE, which cannot set a
        // mode, is rewritten in place and may refuse.
        if (std::string_view(GetParam()) == "exfat") {
            EXPECT_EQ(run.exitCode, 0) << typed << ": " << run.err;
        }
        // On success the file must equal wanted.sav, which becomes the new baseline. On failure it
        // must equal the last baseline, so a refused vfat edit may not change the file.
        if (run.exitCode == 0) {
            EXPECT_TRUE(now == ReadFile(wanted))
                << typed << ": reported saved, but the file does not hold the edit";
            expected = now;
        } else {
            EXPECT_TRUE(now == expected)
                << typed << ": a failed edit changed the file: " << run.err;
        }
        // Only S3.sav, in its original case, may remain: no temporary and no copy under the typed
        // spelling.
        EXPECT_EQ(ListFolder(disk.Dir()), std::vector<std::string>{"S3.sav"}) << typed;
    }
    // Zero or one entry: backups made under three spellings must gather in one place.
    EXPECT_LE(ListFolder(backups).size(), 1u) << "the backups of one save split by the name's case";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FuseEdits, ::testing::Values("vfat", "exfat"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace velmoria::reliability
