#include "tests/support/ChildProcess.h"

#include <csignal>
#include <cstdio>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmoria::testing {

pid_t StartChild(const std::function<int()>& body) {
    std::fflush(nullptr); // or the child writes out the parent's buffered output again
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = kChildThrew;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code); // skip the test process's exit handlers
    }
    return pid;
}

int WaitForChild(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int RunInChild(const std::function<int()>& body) {
    return WaitForChild(StartChild(body));
}

bool DropToNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

bool LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

} // namespace velmoria::testing
