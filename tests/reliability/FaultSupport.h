#pragma once
// Pieces for running a save under an injected fault: each case runs in a
// forked child, so limits, lost privileges and private mounts never reach
// the test process, and the child reports what it saw back over a pipe.

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmoria::reliability {

using testing::kNobody;
using testing::LimitFileSize;
using testing::ReadFile;
using testing::WriteFile;
inline constexpr const char* kSavedLine = "Saved changes to file";

inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

inline bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

using testing::ListFolder;

inline void RemoveTree(const std::string& path) {
    if (IsFolder(path)) {
        for (const std::string& name : ListFolder(path)) {
            RemoveTree(path + "/" + name);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// A fresh folder under the system's temporary folder that another user can
// enter and read (the privilege-dropping cases need that).
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmoria-rel-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
            return;
        }
        path_ = buf.data();
        ::chmod(path_.c_str(), 0755);
    }
    ~TempFolder() {
        if (!path_.empty()) {
            RemoveTree(path_);
            RemoveTree(path_ + ".moved");
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// What a child saw, as named fields.
using Report = std::map<std::string, std::string>;

namespace detail {
inline void PutString(std::string& out, const std::string& s) {
    const std::uint32_t n = static_cast<std::uint32_t>(s.size());
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out += s;
}
inline bool GetString(const std::string& in, std::size_t& pos, std::string& s) {
    std::uint32_t n = 0;
    if (pos + sizeof n > in.size()) {
        return false;
    }
    std::memcpy(&n, in.data() + pos, sizeof n);
    pos += sizeof n;
    if (pos + n > in.size()) {
        return false;
    }
    s.assign(in, pos, n);
    pos += n;
    return true;
}
} // namespace detail

// Runs body in a forked child and returns its report. A child that dies or
// exits without a report fails the test that called this.
inline Report RunIsolated(const std::function<void(Report&)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t pid = testing::StartChild([&] {
        ::close(fds[0]);
        Report report;
        body(report);
        std::string out;
        for (const auto& [key, value] : report) {
            detail::PutString(out, key);
            detail::PutString(out, value);
        }
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) {
                return 3;
            }
            done += static_cast<std::size_t>(n);
        }
        return 0;
    });
    ::close(fds[1]);
    std::string in;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
        in.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (const int code = testing::WaitForChild(pid); code != 0) {
        ADD_FAILURE() << "the child running the case died (exit " << code << ")";
        return {};
    }
    Report report;
    std::size_t pos = 0;
    std::string key;
    std::string value;
    while (detail::GetString(in, pos, key) && detail::GetString(in, pos, value)) {
        report[key] = value;
    }
    return report;
}

// Gives up root for good in this process. True only when the folder then
// really refuses a new file; the caller must not go on otherwise.
inline bool DropPrivilegesAndProbe(const std::string& folder, std::string& why) {
    if (!testing::DropToNobody()) {
        why = std::string("cannot drop privileges: ") + std::strerror(errno);
        return false;
    }
    const std::string probe = folder + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        why = "the folder is still writable after dropping privileges";
        return false;
    }
    return true;
}

// Makes the folder (or, with saveOnly, just the save) refuse writing in
// this process. Root writes through permission bits, so root gives up its
// privileges; anyone else loses the write bits. False with the reason when
// writing is still possible: a case must never pass without its fault.
inline bool MakeUnwritable(const std::string& folder, const std::string& save, bool saveOnly,
                           std::string& why) {
    if (::geteuid() == 0) {
        if (saveOnly) {
            ::chmod(save.c_str(), 0644);
        } else {
            ::chmod(save.c_str(), 0666); // only the folder is in the way
        }
        return DropPrivilegesAndProbe(folder, why);
    }
    ::chmod(saveOnly ? save.c_str() : folder.c_str(), saveOnly ? 0444 : 0555);
    const int fd = saveOnly
                       ? ::open(save.c_str(), O_WRONLY)
                       : ::open((folder + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink((folder + "/probe").c_str());
        why = "still writable after taking the write bits away";
        return false;
    }
    return true;
}

// Gives the write bits back, so the test's clean-up can remove the folder.
inline void RestoreWritable(const std::string& folder, const std::string& save) {
    struct stat st {};
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0755);
        if (::stat(save.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ::chmod(save.c_str(), 0644);
        }
    }
}

// Mounts a tiny tmpfs over folder in a private mount namespace of this
// process (a user namespace when plain root may not). False with the reason
// when the system does not allow it.
inline bool MountTinyDisk(const std::string& folder, std::size_t bytes, std::string& why) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why = std::string("cannot make a mount namespace: ") + std::strerror(errno);
            return false;
        }
        WriteFile("/proc/self/setgroups", "deny");
        if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            why = "cannot map the user namespace";
            return false;
        }
    }
    // Private first, so the mount below never shows outside this process.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("cannot make mounts private: ") + std::strerror(errno);
        return false;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("velmoria-full", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Fills the disk under folder so that only about freeBytes stay free.
inline bool FillDisk(const std::string& folder, std::size_t freeBytes, std::string& why) {
    const std::string filler = folder + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        why = "cannot create the filler file";
        return false;
    }
    std::string block(4096, 'f');
    off_t size = 0;
    while (true) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n <= 0) {
            break;
        }
        size += n;
    }
    const off_t keep =
        size > static_cast<off_t>(freeBytes) ? size - static_cast<off_t>(freeBytes) : 0;
    const bool ok = ::ftruncate(fd, keep) == 0;
    ::close(fd);
    struct statvfs vfs {};
    ::statvfs(folder.c_str(), &vfs);
    const unsigned long long avail = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    if (!ok || avail > freeBytes + 8192) {
        why = "cannot fill the small disk";
        return false;
    }
    return true;
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with arguments and collects its exit code and output.
// prepare runs in the new process just before exec.
inline ToolRun RunProgram(const std::vector<std::string>& argv, const std::string& scratch,
                          const std::function<void()>& prepare = {}) {
    ToolRun run;
    // Tests run side by side and many share a scratch folder such as /tmp,
    // so each run captures into a folder of its own.
    std::string folder = scratch + "/run-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        run.err = "cannot make a folder for the output under " + scratch;
        return run;
    }
    const std::string outPath = folder + "/stdout";
    const std::string errPath = folder + "/stderr";
    run.exitCode = testing::RunInChild([&] {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0) {
            return 126;
        }
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (prepare) {
            prepare();
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        return 127;
    });
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    ::rmdir(folder.c_str());
    return run;
}

// A save of about the given size: a table of numbered entries.
inline std::string FixtureSave(std::size_t approxBytes) {
    std::string bytes = testing::SaveBytes(
        testing::Join(testing::Header("Harbour run - 2:15", "bvwc"), {"Table|saved.Global"}));
    for (int i = 0; bytes.size() < approxBytes; ++i) {
        bytes += "saved.Global.var" + std::to_string(100000 + i) + "|" + std::to_string(i) + "\r\n";
    }
    return bytes;
}

} // namespace velmoria::reliability
