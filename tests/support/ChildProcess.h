#pragma once
// Running part of a test in a forked child, so that lost privileges, limits
// and private mounts never reach the test process.

#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace velmoria::testing {

inline constexpr uid_t kNobody = 65534;
inline constexpr int kChildThrew = 125;

// Forks; the child runs body and ends with its result as the exit code
// (kChildThrew when it throws) without going back into the test. -1 when
// there is no child.
pid_t StartChild(const std::function<int()>& body);

// The child's exit code, 128 + the signal that ended it, or -1.
int WaitForChild(pid_t pid);

int RunInChild(const std::function<int()>& body);

// A program to start as another one would look to whoever reads /proc: a
// game's argv[0] is the Windows path Wine gives it.
struct ProgramToRun {
    std::string file;
    std::string argv0;
    std::vector<std::string> environment; // the whole of it
    std::string cwd;
    // Run in the child before it enters cwd and executes the program (a
    // mount namespace of its own, another user); false ends the child.
    std::function<bool()> beforeExec = nullptr;
};

// Starts the program with the words after argv[0] and returns once it has
// been executed (or failed to be), so that its environment and folder are
// the ones asked for when a test looks. -1 when there is no child.
pid_t StartProgram(const ProgramToRun& program, const std::vector<std::string>& args = {"30"});

// Kills and reaps a child StartProgram started; nothing for -1.
void StopProgram(pid_t pid);

// Gives up root for good in this process: no groups, nobody's group and
// user. False, with errno telling why, when a step failed.
bool DropToNobody();
// The same for the user and group of that number.
bool DropToUser(uid_t uid);

// A user number no account has, of this test process's own (which = 0, 1,
// ... for several): tests run at once never see each other's processes of it.
uid_t UserOfThisRun(int which);

// A mount namespace of this process's own, whose mounts reach no other one
// (unshare -m, propagation private); and a folder bound at another place in
// it (mount --bind). False, with errno telling why, when refused.
bool OwnMountNamespace();
bool BindMount(const std::string& from, const std::string& to);

// Why this machine lets no test bind a folder in a namespace of its own;
// empty when it does.
std::string WhyNoBindMounts();

// The file size limit, with SIGXFSZ ignored so a write past it comes back
// short instead of killing the process. False when the limit was refused.
bool LimitFileSize(rlim_t bytes);

} // namespace velmoria::testing
