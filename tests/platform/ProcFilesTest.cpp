#include "platform/ProcFiles.h"

#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace velmoria::platform {
namespace {

namespace fs = std::filesystem;
using testing::StartProgram;
using testing::StopProgram;

// /proc files say they are empty and come in pieces: an environment of
// several of the reader's buffers comes back whole, byte for byte.
TEST(ReadProcFile, ReadsAProcessesEnvironmentWhole) {
    const std::string big = "BIG=" + std::string(100000, 'v');
    const pid_t pid = StartProgram({"/bin/sleep", "sleep", {big, "LAST=end"}, "/"});
    ASSERT_GT(pid, 0);
    const ProcText read = ReadProcFile("/proc/" + std::to_string(pid) + "/environ");
    StopProgram(pid);
    EXPECT_FALSE(read.failure);
    EXPECT_EQ(read.text, big + '\0' + "LAST=end" + '\0');
}

// A process that has gone, or a name that is no file, fails the read
// without being taken for one this process may not look at.
TEST(ReadProcFile, AGoneProcessIsNoRefusal) {
    const pid_t pid = StartProgram({"/bin/sleep", "sleep", {}, "/"});
    ASSERT_GT(pid, 0);
    StopProgram(pid);
    for (const std::string& path :
         {"/proc/" + std::to_string(pid) + "/status", std::string("/proc/self")}) {
        const ProcText read = ReadProcFile(path);
        ASSERT_TRUE(read.failure) << path;
        EXPECT_FALSE(read.MayNotRead()) << path;
        EXPECT_TRUE(read.text.empty()) << path;
    }
    const ProcText gone = ReadProcFile("/proc/" + std::to_string(pid) + "/status");
    EXPECT_EQ(gone.failure, ErrorKind::NotFound);
}

// Another user's environment is refused to one who may not look at it,
// and told as such; its status, which anyone may read, is not.
TEST(ReadProcFile, AnotherUsersEnvironmentMayNotBeRead) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to read as another user";
    }
    const pid_t pid = StartProgram({"/bin/sleep", "sleep", {"SECRET=kept"}, "/"});
    ASSERT_GT(pid, 0);
    const std::string base = "/proc/" + std::to_string(pid);
    const int code = testing::RunInChild([&] {
        if (!testing::DropToNobody()) {
            return 2;
        }
        const ProcText environ = ReadProcFile(base + "/environ");
        const ProcText status = ReadProcFile(base + "/status");
        const bool refused = environ.MayNotRead() && environ.text.empty();
        const bool statusRead = !status.failure && status.text.find("Name:") == 0;
        return refused && statusRead ? 0 : 1;
    });
    StopProgram(pid);
    EXPECT_EQ(code, 0);
}

TEST(ReadProcLink, GivesWhereALinkLeadsAndFailsForAnythingElse) {
    const ProcText exe = ReadProcLink("/proc/self/exe");
    EXPECT_FALSE(exe.failure);
    EXPECT_EQ(exe.text, fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(ReadProcLink("/proc/self/cwd").text, fs::current_path().string());

    const ProcText notALink = ReadProcLink("/proc/self/status");
    EXPECT_TRUE(notALink.failure);
    EXPECT_TRUE(notALink.text.empty());
    EXPECT_EQ(ReadProcLink("/proc/self/no-such-link").failure, ErrorKind::NotFound);
}

} // namespace
} // namespace velmoria::platform
