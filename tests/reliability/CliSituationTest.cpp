// The file situations of velmoria-save edit: what -o may name, the link a
// save is reached through, and many runs editing one file at once.

#include "tests/reliability/FaultSupport.h"

#include <sys/socket.h>
#include <sys/un.h>

namespace velmoria::reliability {
namespace {

const std::string kTool = VELMORIA_SAVE_TOOL;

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
    ASSERT_EQ(::symlink("/dev/null", temp.File("device").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", temp.File("socket").c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::mkdir(temp.File("folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("nowhere", temp.File("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop", temp.File("loop").c_str()), 0);
    const std::vector<std::string> before = ListFolder(temp.path());

    const std::string target = *c.name ? temp.File(c.name) : "";
    const ToolRun run = RunProgram({kTool, "edit", save, "--name", "Edited", "-o", target}, "/tmp");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(save), original);
    EXPECT_EQ(ListFolder(temp.path()), before) << "something was made or replaced";
    struct stat st {};
    ASSERT_EQ(::lstat(temp.File("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::close(sock);
}

INSTANTIATE_TEST_SUITE_P(Outputs, CliOutputs, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<OutputCase>& info) {
                             return std::string(*info.param.name ? info.param.name : "empty");
                         });

TEST(CliOutputs, AnEmptyOutputCannotHideASecondOne) {
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    ASSERT_TRUE(WriteFile(save, FixtureSave(4096)));
    const ToolRun run =
        RunProgram({kTool, "edit", save, "-o", "", "-o", temp.File("x.sav")}, "/tmp");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_FALSE(Exists(temp.File("x.sav")));
}

TEST(CliReads, ACheckOfAFifoIsRefusedAtOnce) {
    TempFolder temp;
    ASSERT_EQ(::mkfifo(temp.File("fifo.sav").c_str(), 0644), 0);
    const ToolRun run =
        RunProgram({kTool, "check", temp.File("fifo.sav")}, "/tmp", [] { ::alarm(10); });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("Not a regular file"), std::string::npos) << run.err;
}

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
    constexpr int kRuns = 200;
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    ASSERT_TRUE(WriteFile(save, FixtureSave(16 * 1024)));
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
        const std::string entry = "saved.Global.var" + std::to_string(100000 + i);
        const std::string value = "run" + std::to_string(i);
        const pid_t pid = ::fork();
        if (pid == 0) {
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
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            succeeded.push_back(i);
        }
    }
    EXPECT_EQ(succeeded.size(), static_cast<std::size_t>(kRuns)) << "runs failed under the lock";
    const std::string final = ReadFile(save);
    int lost = 0;
    for (const int i : succeeded) {
        const std::string line =
            "saved.Global.var" + std::to_string(100000 + i) + "|run" + std::to_string(i) + "\n";
        lost += final.find(line) == std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lost, 0) << "of " << succeeded.size() << " reported edits";
    EXPECT_EQ(ListFolder(temp.path()), std::vector<std::string>{"profile.sav"});
}

} // namespace
} // namespace velmoria::reliability
