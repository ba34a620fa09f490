#pragma once
// Running part of a test in a forked child, so that lost privileges, limits
// and private mounts never reach the test process.

#include <functional>
#include <sys/resource.h>
#include <sys/types.h>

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

// Gives up root for good in this process: no groups, nobody's group and
// user. False, with errno telling why, when a step failed.
bool DropToNobody();

// The file size limit, with SIGXFSZ ignored so a write past it comes back
// short instead of killing the process. False when the limit was refused.
bool LimitFileSize(rlim_t bytes);

} // namespace velmoria::testing
