#include "document/FileReplace.h"

#include "document/ByteHash.h"
#include "document/SaveBackups.h"
#include "platform/KnownFolders.h"

#include <attr/error_context.h>
#include <attr/libattr.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmoria {
namespace {

void (*g_stepHook)(const char*) = nullptr;

void Step(const char* name) {
    if (g_stepHook != nullptr) {
        g_stepHook(name);
    }
}

// A failed system call, carrying errno to the place that names the file.
struct SystemFailure {
    int error;
};

void Check(bool ok) {
    if (!ok) {
        throw SystemFailure{errno};
    }
}

void WriteAllAt(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that makes no progress without an error: the disk is full.
        if (n <= 0) {
            throw SystemFailure{n == 0 ? ENOSPC : errno};
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
}

FileError TooLarge(const std::filesystem::path& path, std::uint64_t maxSize) {
    return FileError("write", path,
                     "The save would be " + std::to_string(maxSize) +
                         " bytes or more, which no save may be; nothing was written");
}

// Writes the produced bytes from offset 0; returns how many. Stops before
// the first byte that would make the file maxSize long.
off_t WriteProduced(int fd, const ByteProducer& produce, const std::filesystem::path& path,
                    std::uint64_t maxSize, ContentDigest* digest = nullptr) {
    off_t total = 0;
    produce([&](std::string_view chunk) {
        if (static_cast<std::uint64_t>(total) + chunk.size() >= maxSize) {
            throw TooLarge(path, maxSize);
        }
        WriteAllAt(fd, chunk, total);
        if (digest != nullptr) {
            digest->Add(chunk);
        }
        total += static_cast<off_t>(chunk.size());
    });
    return total;
}

// The temporary this process is writing, for the signal handler to remove,
// and the signal that came while a step was held: plain storage an
// async-signal-safe handler may read.
volatile std::sig_atomic_t g_pendingSet = 0;
int g_pendingFolder = -1;
char g_pendingName[NAME_MAX + 1];
volatile std::sig_atomic_t g_holding = 0;
volatile std::sig_atomic_t g_heldSignal = 0;

// The signals that end the tool or the window from outside wait while a
// temporary is named and while a file is rewritten in place, so a handler
// never sees half a registration and an interrupted rewrite is first made
// whole. Blocked in this thread; a signal another thread takes is put off
// by the handler until the step is done.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set, &before_);
        g_holding = g_holding + 1;
    }
    ~SignalsHeld() {
        g_holding = g_holding - 1;
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        if (g_holding == 0 && g_heldSignal != 0) {
            const int signal = g_heldSignal;
            g_heldSignal = 0;
            std::raise(signal);
        }
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

void RegisterTemporary(int dirfd, const std::string& name) {
    if (name.size() < sizeof g_pendingName) {
        std::memcpy(g_pendingName, name.c_str(), name.size() + 1);
        g_pendingFolder = dirfd;
        g_pendingSet = 1;
    }
}

void ForgetTemporary() {
    g_pendingSet = 0;
}

extern "C" void RemoveTemporaryAndEnd(int signal) {
    if (g_holding != 0) {
        g_heldSignal = signal;
        return;
    }
    if (g_pendingSet != 0) {
        ::unlinkat(g_pendingFolder, g_pendingName, 0);
        g_pendingSet = 0;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

constexpr std::size_t kSuffixLength = 6;

bool Unchanged(const ReplaceOptions& options, int fd) {
    const platform::File file = platform::File::Adopt(::dup(fd));
    return static_cast<bool>(file) && options.unchanged(file);
}

// Removes temporaries an earlier save of this name left behind when it was
// killed: only regular files of this user with exactly the own pattern, and
// only when no running save still holds them (each holds its lock).
void RemoveLeftovers(int dirfd, const std::string& prefix) {
    const int listed = ::dup(dirfd);
    if (listed < 0) {
        return;
    }
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        ::close(listed);
        return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + kSuffixLength ||
            name.substr(0, prefix.size()) != prefix) {
            continue;
        }
        UniqueFd fd(::openat(dirfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        struct stat named {};
        if (::fstatat(dirfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == st.st_ino && named.st_dev == st.st_dev) {
            ::unlinkat(dirfd, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// Creates a new temporary beside the save, locked while this save runs.
UniqueFd CreateTemporary(int dirfd, const std::string& prefix, std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (std::size_t i = 0; i < kSuffixLength; ++i) {
            name += kLetters[random() % (sizeof kLetters - 1)];
        }
        const SignalsHeld held;
        UniqueFd fd(::openat(dirfd, name.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd) {
            RegisterTemporary(dirfd, name);
            ::flock(fd.Get(), LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) {
            throw SystemFailure{errno};
        }
    }
    throw SystemFailure{EEXIST};
}

// Copies every extended attribute, ACLs included, except those the system's
// attribute settings say must never be copied.
int CopyCheck(const char* name, struct error_context* context) {
    return attr_copy_action(name, context) != ATTR_ACTION_SKIP;
}

bool SameOwnerAndMode(const struct stat& a, const struct stat& b) {
    return a.st_uid == b.st_uid && a.st_gid == b.st_gid &&
           (a.st_mode & 07777) == (b.st_mode & 07777);
}

// Gives the new file what the old one is. False when some of it cannot be
// given, so the caller rewrites the old file in place instead.
bool TakeOver(int from, int to, const struct stat& old) {
    struct stat now {};
    Check(::fstat(to, &now) == 0);
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(to, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    if (attr_copy_fd(nullptr, from, nullptr, to, CopyCheck, nullptr) != 0) {
        return false;
    }
    if (::fchmod(to, old.st_mode & 07777) != 0) {
        return false;
    }
    Check(::fstat(to, &now) == 0);
    return SameOwnerAndMode(now, old);
}

std::filesystem::path CopyFolder(const ReplaceOptions& options) {
    return options.copyFolder.empty() ? UnfinishedSavesFolder() : options.copyFolder;
}

void WriteFileFlushed(const std::string& path, std::string_view bytes) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    Check(static_cast<bool>(fd));
    WriteAllAt(fd.Get(), bytes, 0);
    Check(::fsync(fd.Get()) == 0);
}

void FlushFolder(const std::string& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Check(dir && ::fsync(dir.Get()) == 0);
}

// Writes a verified copy of the old bytes; returns its path.
std::string KeepCopy(const FileLocation& target, const ReplaceOptions& options,
                     std::string_view old) {
    const std::string folder = CopyFolder(options).string();
    const auto noCopy = [&](const std::string& shown, const std::string& why) {
        return FileError("write", target.given,
                         "No copy of it could be kept in \"" + shown + "\": " + why);
    };
    // Only this user may read the copy: the folder is made for them alone,
    // and never inside another user's folder (root with another HOME).
    ::chmod(folder.c_str(), 0700);
    try {
        OpenOwnFolder(folder, true,
                      "; run the save as the user whose data folder that is, or set "
                      "XDG_DATA_HOME to a folder of your own");
    } catch (const BackupFolderError& e) {
        throw noCopy(e.Folder(), e.Reason());
    }
    const FileIdentity& id = target.id;
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    const std::string copy = folder + "/" + std::to_string(id.volume) + "-" +
                             std::to_string(id.index) + "-" + std::to_string(stamp) + ".sav";
    try {
        WriteFileFlushed(copy, old);
        FlushFolder(folder);
        UniqueFd back(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
        Check(static_cast<bool>(back));
        if (ReadWhole(back.Get(), copy) != old) {
            throw SystemFailure{EIO};
        }
    } catch (const SystemFailure& failure) {
        ::unlink(copy.c_str());
        throw noCopy(folder, FileErrorCause::FromErrno(failure.error).Text());
    }
    return copy;
}

BackupPlace BackupFolder(const FileLocation& target, const ReplaceOptions& options) {
    return BackupPlaceFor(target.folder, target.name,
                          options.backupRoot.empty() ? BackupRoot() : options.backupRoot);
}

// A backup read back equal to the old bytes, to stand in for the copy.
std::string KeepVerifiedBackup(int fd, int dirfd, const FileLocation& target,
                               const ReplaceOptions& options, std::string_view old) {
    const std::string backup =
        MakeBackup(fd, dirfd, target.name, false, BackupFolder(target, options), target.given);
    UniqueFd back(::open(backup.c_str(), O_RDONLY | O_CLOEXEC));
    if (!back || ReadWhole(back.Get(), backup) != old) {
        ::unlink(backup.c_str());
        throw FileError("write", target.given,
                        "No backup of it could be kept in \"" +
                            BackupFolder(target, options).FolderPath() +
                            "\": it does not read back as written");
    }
    return backup;
}

void Restore(int fd, std::string_view old) {
    WriteAllAt(fd, old, 0);
    Check(::ftruncate(fd, static_cast<off_t>(old.size())) == 0);
    Check(::fsync(fd) == 0);
}

// Opens the file anew, past what this process has cached of it as far as
// the system lets it, so what is read is what the file system holds.
UniqueFd OpenToReadBack(int written, int dirfd, const FileLocation& target) {
    ::posix_fadvise(written, 0, 0, POSIX_FADV_DONTNEED);
    UniqueFd back(::openat(dirfd, target.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!back || ::fstat(back.Get(), &st) != 0 || FileIdentity{st.st_dev, st.st_ino} != target.id) {
        return UniqueFd();
    }
    ::posix_fadvise(back.Get(), 0, 0, POSIX_FADV_DONTNEED);
    return back;
}

// The file reads back as the given size and digest.
bool ReadsBackAs(int written, int dirfd, const FileLocation& target, off_t size,
                 const std::string& digest) {
    const UniqueFd back = OpenToReadBack(written, dirfd, target);
    if (!back) {
        return false;
    }
    ContentDigest hash;
    char buffer[1 << 16];
    off_t at = 0;
    while (true) {
        const ssize_t n = ::pread(back.Get(), buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        hash.Add(std::string_view(buffer, static_cast<std::size_t>(n)));
        at += n;
    }
    return at == size && hash.Result() == digest;
}

bool ReadsBackAs(int written, int dirfd, const FileLocation& target, std::string_view bytes) {
    return ReadsBackAs(written, dirfd, target, static_cast<off_t>(bytes.size()),
                       ContentDigest::Of(bytes));
}

ReplaceResult RewriteInPlace(int dirfd, const FileLocation& target, const ByteProducer& produce,
                             const ReplaceOptions& options) {
    const std::filesystem::path& path = target.given;
    UniqueFd fd(::openat(dirfd, target.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        throw FileError("write", path, FileErrorCause::FromErrno(errno));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        FileIdentity{st.st_dev, st.st_ino} != target.id) {
        throw FileError("write", path, "The file was replaced after it was opened");
    }
    if (options.unchanged && !Unchanged(options, fd.Get())) {
        throw ChangedUnderneathError("changed while being edited; nothing written");
    }
    // Too large is known before the old bytes are touched.
    std::uint64_t size = 0;
    produce([&](std::string_view chunk) {
        size += chunk.size();
        if (size >= options.maxSize) {
            throw TooLarge(path, options.maxSize);
        }
    });
    const std::string old = ReadWhole(fd.Get(), path);
    const std::string copy = options.keepBackup
                                 ? KeepVerifiedBackup(fd.Get(), dirfd, target, options, old)
                                 : KeepCopy(target, options, old);
    Step("copy-kept");
    // An interrupt now would leave a mix of old and new bytes; it waits
    // until the file is whole again.
    const SignalsHeld held;
    try {
        ContentDigest written;
        const off_t total = WriteProduced(fd.Get(), produce, path, options.maxSize, &written);
        Step("rewritten");
        Check(::ftruncate(fd.Get(), total) == 0);
        Step("truncated");
        Check(::fsync(fd.Get()) == 0);
        Step("flushed-in-place");
        // Some file systems report writes done that never reach the file.
        if (!ReadsBackAs(fd.Get(), dirfd, target, total, written.Result())) {
            throw UserError("It does not read back as written");
        }
    } catch (...) {
        std::string cause = "The disk may be full";
        try {
            throw;
        } catch (const SystemFailure& failure) {
            cause = FileErrorCause::FromErrno(failure.error).Text();
        } catch (const std::exception& e) {
            cause = e.what();
        }
        bool restored = false;
        try {
            Restore(fd.Get(), old);
            restored = ReadsBackAs(fd.Get(), dirfd, target, old);
        } catch (const SystemFailure&) {
        }
        if (restored) {
            ::unlink(copy.c_str());
            cause += "; the old bytes were written back";
        } else {
            cause += "; the old bytes are kept in \"" + copy + "\"";
        }
        throw FileError("write", path, cause);
    }
    if (!options.keepBackup) {
        ::unlink(copy.c_str());
        return {ReplaceWay::InPlace, target.id, {}};
    }
    PruneBackups(BackupFolder(target, options), copy);
    return {ReplaceWay::InPlace, target.id, copy};
}

} // namespace

std::string TemporaryPrefix(std::string_view name) {
    // Short whatever the save's own name is, so it fits wherever that name fits.
    return ".velmoria-" + NameHashHex(name) + "-";
}

std::filesystem::path UnfinishedSavesFolder() {
    return platform::UserDataFolder() / "velmoria-saved-game-editor" / "unfinished-saves";
}

void SetReplaceStepHookForTesting(void (*hook)(const char* step)) {
    g_stepHook = hook;
}

void RemoveTemporariesOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        // An ignored signal (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
            struct sigaction removing {};
            removing.sa_handler = RemoveTemporaryAndEnd;
            sigemptyset(&removing.sa_mask);
            ::sigaction(signal, &removing, nullptr);
        }
    }
}

ReplaceResult ReplaceFile(const FileLocation& target, const ByteProducer& produce,
                          const ReplaceOptions& options) {
    const std::filesystem::path& path = target.given;
    const char* const verb = target.exists ? "write" : "create";
    UniqueFd dir(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        throw FileError(verb, path, FileErrorCause::FromErrno(errno));
    }
    const int dirfd = dir.Get();
    const char* const name = target.name.c_str();
    const std::string prefix = TemporaryPrefix(target.name);

    // The name must still lead to the file that was opened, itself no link.
    UniqueFd old;
    struct stat oldStat {};
    if (target.exists) {
        old = UniqueFd(::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!old && errno != ELOOP) {
            throw FileError("write", path, FileErrorCause::FromErrno(errno));
        }
        if (!old || ::fstat(old.Get(), &oldStat) != 0 || !S_ISREG(oldStat.st_mode) ||
            FileIdentity{oldStat.st_dev, oldStat.st_ino} != target.id) {
            throw FileError("write", path, "The file was replaced after it was opened");
        }
    } else {
        struct stat st {};
        if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            throw FileError("write", path, "A file appeared there after the check");
        }
    }
    RemoveLeftovers(dirfd, prefix);

    if (target.exists && oldStat.st_nlink > 1) {
        return RewriteInPlace(dirfd, target, produce, options);
    }
    std::string temporary;
    UniqueFd fd;
    try {
        fd = CreateTemporary(dirfd, prefix, temporary);
    } catch (const SystemFailure& failure) {
        if (target.exists && (failure.error == EACCES || failure.error == EPERM)) {
            return RewriteInPlace(dirfd, target, produce, options);
        }
        throw FileError(verb, path, FileErrorCause::FromErrno(failure.error));
    }
    Step("temporary-created");
    const auto discard = [&] {
        const SignalsHeld held;
        ::unlinkat(dirfd, temporary.c_str(), 0);
        ForgetTemporary();
    };
    std::string backup;
    try {
        if (target.exists) {
            if (!TakeOver(old.Get(), fd.Get(), oldStat)) {
                discard();
                return RewriteInPlace(dirfd, target, produce, options);
            }
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            Check(::fchmod(fd.Get(), 0666 & ~mask) == 0);
        }
        WriteProduced(fd.Get(), produce, path, options.maxSize);
        Step("temporary-written");
        Check(::fsync(fd.Get()) == 0);
        Step("temporary-flushed");
        if (target.exists) {
            struct stat now {};
            if (::fstatat(dirfd, name, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                now.st_ino != oldStat.st_ino || now.st_dev != oldStat.st_dev) {
                discard();
                throw FileError("write", path, "The file was replaced after it was opened");
            }
            if (options.unchanged && !Unchanged(options, old.Get())) {
                discard();
                throw ChangedUnderneathError("changed while being edited; nothing written");
            }
            if (options.keepBackup) {
                backup = MakeBackup(old.Get(), dirfd, target.name, true,
                                    BackupFolder(target, options), path);
                Step("backup-kept");
            }
            const SignalsHeld held;
            if (::renameat(dirfd, temporary.c_str(), dirfd, name) != 0) {
                const int error = errno;
                if (!backup.empty()) {
                    ::unlink(backup.c_str());
                }
                throw SystemFailure{error};
            }
            ForgetTemporary();
        } else {
            const SignalsHeld held;
            Check(::renameat(dirfd, temporary.c_str(), dirfd, name) == 0);
            ForgetTemporary();
        }
    } catch (const SystemFailure& failure) {
        discard();
        throw FileError("write", path, FileErrorCause::FromErrno(failure.error));
    } catch (...) {
        discard();
        throw;
    }
    Step("renamed");
    if (!backup.empty()) {
        PruneBackups(BackupFolder(target, options), backup);
    }
    struct stat now {};
    ::fstat(fd.Get(), &now);
    if (::fsync(dirfd) != 0) {
        // The new file is in place, but the rename may not survive a power cut.
        throw UserError("Cannot write to folder \"" + target.folder + "\". " +
                        FileErrorCause::FromErrno(errno).Text());
    }
    Step("folder-flushed");
    return {target.exists ? ReplaceWay::Renamed : ReplaceWay::Created,
            {now.st_dev, now.st_ino},
            backup};
}

} // namespace velmoria
