/*
 * Runs test code in forked children and reports how they ended. StartChild forks and exits with
 * the body's result, WaitForChild reaps the child and maps its status to a code, and RunInChild
 * chains the two. StartProgram builds argv and envp in the child, runs beforeExec, enters cwd and
 * execs. Meanwhile the parent blocks on a close-on-exec pipe until the child's exec or exit closes
 * it. The remaining helpers change the calling process's privileges, mounts and limits, so tests
 * call them inside such a child.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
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
    // A negative pid from a failed fork, or a failed waitpid, both give -1.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // A SIGKILL, signal 9, gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int RunInChild(const std::function<int()>& body) {
    return WaitForChild(StartChild(body));
}

pid_t StartProgram(const ProgramToRun& p, const std::vector<std::string>& args) {
    // Closed by the exec: the read below returns once the program runs.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return -1;
    }
    // The child's copy of the address space keeps the referenced locals valid until execve
    // replaces it.
    const pid_t pid = StartChild([&] {
        ::close(ready[0]);
        std::vector<std::string> words = {p.argv0};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env = p.environment;
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // Exit codes 124, 126 and 127 let WaitForChild's caller tell a failed beforeExec, chdir
        // and execve apart.
        if (p.beforeExec && !p.beforeExec()) {
            return 124;
        }
        if (::chdir(p.cwd.c_str()) != 0) {
            return 126;
        }
        ::execve(p.file.c_str(), argv.data(), envp.data());
        return 127;
    });
    ::close(ready[1]);
    // The parent closes its write end first, or read would never see end of file.
    char byte;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    return pid;
}

void StopProgram(pid_t pid) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        WaitForChild(pid);
    }
}

bool DropToNobody() {
    return DropToUser(kNobody);
}

bool DropToUser(uid_t uid) {
    const gid_t gid = static_cast<gid_t>(uid);
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
           ::setresuid(uid, uid, uid) == 0;
}

uid_t UserOfThisRun(int which) {
    // Each pid gets its own block of four numbers: pid 4123 with which = 0 gives 40000 + 123 * 4 =
    // 40492.
    return static_cast<uid_t>(40000 + (::getpid() % 4000) * 4 + which);
}

bool OwnMountNamespace() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool BindMount(const std::string& from, const std::string& to) {
    return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

std::string WhyNoBindMounts() {
    int error[2];
    if (::pipe(error) != 0) {
        return "no pipe";
    }
    // The probe runs in a child so its namespace never reaches the test process; errno crosses
    // back through the pipe.
    const int code = RunInChild([&] {
        ::close(error[0]);
        const bool ok = OwnMountNamespace() && BindMount("/tmp", "/tmp");
        const int why = ok ? 0 : errno;
        (void)!::write(error[1], &why, sizeof(why));
        return ok ? 0 : 1;
    });
    ::close(error[1]);
    int why = 0;
    // If the child died before writing, the read is short and told stays false.
    const bool told = ::read(error[0], &why, sizeof(why)) == sizeof(why);
    ::close(error[0]);
    if (code == 0) {
        return {};
    }
    return std::string("a mount namespace with a bind mount is refused here: ") +
           (told ? std::strerror(why) : "the child did not say why");
}

bool LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

} // namespace velmoria::testing
