#include "document/FileReplace.h"

#include "document/ByteHash.h"
#include "document/SaveBackups.h"
#include "platform/Folder.h"
#include "platform/KnownFolders.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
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

using platform::CheckSystemCall;

FileError TooLarge(const std::filesystem::path& path, std::uint64_t maxSize) {
    return FileError("write", path,
                     "The save would be " + std::to_string(maxSize) +
                         " bytes or more, which no save may be; nothing was written");
}

// Writes the produced bytes from offset 0; returns how many. Stops before
// the first byte that would make the file maxSize long.
off_t WriteProduced(platform::File& file, const ByteProducer& produce,
                    const std::filesystem::path& path, std::uint64_t maxSize,
                    ContentDigest* digest = nullptr) {
    off_t total = 0;
    produce([&](std::string_view chunk) {
        if (static_cast<std::uint64_t>(total) + chunk.size() >= maxSize) {
            throw TooLarge(path, maxSize);
        }
        file.WriteAllAt(chunk, static_cast<std::uint64_t>(total));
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
platform::File CreateTemporary(int dirfd, const std::string& prefix, std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (std::size_t i = 0; i < kSuffixLength; ++i) {
            name += kLetters[random() % (sizeof kLetters - 1)];
        }
        const SignalsHeld held;
        platform::File file = platform::File::Adopt(::openat(
            dirfd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file) {
            RegisterTemporary(dirfd, name);
            file.TryLock();
            return file;
        }
        if (errno != EEXIST) {
            throw platform::LastSystemError();
        }
    }
    throw platform::SystemError(EEXIST);
}

// Removes the temporary of this save, which no signal handler removes then.
void DiscardTemporary(int dirfd, const std::string& temporary) {
    const SignalsHeld held;
    ::unlinkat(dirfd, temporary.c_str(), 0);
    ForgetTemporary();
}

std::filesystem::path CopyFolder(const ReplaceOptions& options) {
    return options.copyFolder.empty() ? UnfinishedSavesFolder() : options.copyFolder;
}

// A new file only this user may read, every byte of it on disk.
void WriteFileFlushed(const platform::Folder& folder, const std::string& name,
                      std::string_view bytes) {
    platform::File file = folder.CreateExclusive(name);
    file.WriteAll(bytes);
    file.Flush();
}

// Writes a verified copy of the old bytes; returns its path.
std::string KeepCopy(const FileLocation& target, const std::filesystem::path& copyFolder,
                     std::string_view old) {
    const std::string folder = copyFolder.string();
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
    const std::string name = std::to_string(id.volume) + "-" + std::to_string(id.index) + "-" +
                             std::to_string(stamp) + ".sav";
    const std::string copy = folder + "/" + name;
    try {
        const platform::Folder copies = platform::Folder::Open(folder);
        WriteFileFlushed(copies, name, old);
        copies.Flush();
        UniqueFd back(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
        CheckSystemCall(static_cast<bool>(back));
        if (ReadWhole(back.Get(), copy) != old) {
            throw platform::SystemError(EIO);
        }
    } catch (const platform::SystemError& failure) {
        ::unlink(copy.c_str());
        throw noCopy(folder, FileErrorCause(failure).Text());
    }
    return copy;
}

// What one save does, decided before a byte of it is written: which way
// the new bytes reach the file, where the replaced version is kept, and
// where a rewrite in place keeps the old bytes meanwhile.
struct SavePlan {
    ReplaceWay way = ReplaceWay::Renamed;
    std::optional<BackupPlace> backup; // when the replaced version is kept
    std::filesystem::path copyFolder;  // for ReplaceWay::InPlace without a backup
    // The new file beside the old one, for Renamed and Created: already
    // given the old one's owner, mode and attributes, or ordinary ones.
    std::string temporary;
    platform::File temporaryFile;
};

// A backup read back equal to the old bytes, to stand in for the copy.
std::string KeepVerifiedBackup(const platform::File& file, int dirfd, const FileLocation& target,
                               const BackupPlace& place, std::string_view old) {
    const std::string backup = MakeBackup(file, dirfd, target.name, false, place, target.given);
    UniqueFd back(::open(backup.c_str(), O_RDONLY | O_CLOEXEC));
    if (!back || ReadWhole(back.Get(), backup) != old) {
        ::unlink(backup.c_str());
        throw FileError("write", target.given,
                        "No backup of it could be kept in \"" + place.FolderPath() +
                            "\": it does not read back as written");
    }
    return backup;
}

void Restore(platform::File& file, std::string_view old) {
    file.WriteAllAt(old, 0);
    file.Truncate(old.size());
    file.Flush();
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

ReplaceResult RewriteInPlace(const platform::Folder& dir, const FileLocation& target,
                             const ByteProducer& produce, const ReplaceOptions& options,
                             const SavePlan& plan) {
    const std::filesystem::path& path = target.given;
    const int dirfd = static_cast<int>(dir.NativeHandle());
    platform::File file;
    try {
        file = dir.OpenForWriting(target.name);
    } catch (const platform::SystemError& error) {
        if (error.Kind() == platform::ErrorKind::NotRegular ||
            error.Kind() == platform::ErrorKind::Link) {
            throw FileError("write", path, "The file was replaced after it was opened");
        }
        throw FileError("write", path, error);
    }
    if (file.Identity() != target.id) {
        throw FileError("write", path, "The file was replaced after it was opened");
    }
    const int fd = static_cast<int>(file.NativeHandle());
    if (options.unchanged && !options.unchanged(file)) {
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
    const std::string old = ReadWhole(fd, path);
    const std::string copy = plan.backup
                                 ? KeepVerifiedBackup(file, dirfd, target, *plan.backup, old)
                                 : KeepCopy(target, plan.copyFolder, old);
    Step("copy-kept");
    // An interrupt now would leave a mix of old and new bytes; it waits
    // until the file is whole again.
    const SignalsHeld held;
    try {
        ContentDigest written;
        const off_t total = WriteProduced(file, produce, path, options.maxSize, &written);
        Step("rewritten");
        CheckSystemCall(::ftruncate(fd, total) == 0);
        Step("truncated");
        CheckSystemCall(::fsync(fd) == 0);
        Step("flushed-in-place");
        // Some file systems report writes done that never reach the file.
        if (!ReadsBackAs(fd, dirfd, target, total, written.Result())) {
            throw UserError("It does not read back as written");
        }
    } catch (...) {
        std::string cause = "The disk may be full";
        try {
            throw;
        } catch (const platform::SystemError& failure) {
            cause = FileErrorCause(failure).Text();
        } catch (const std::exception& e) {
            cause = e.what();
        }
        bool restored = false;
        try {
            Restore(file, old);
            restored = ReadsBackAs(fd, dirfd, target, old);
        } catch (const platform::SystemError&) {
        }
        if (restored) {
            ::unlink(copy.c_str());
            cause += "; the old bytes were written back";
        } else {
            cause += "; the old bytes are kept in \"" + copy + "\"";
        }
        throw FileError("write", path, cause);
    }
    if (!plan.backup) {
        ::unlink(copy.c_str());
        return {ReplaceWay::InPlace, target.id, {}};
    }
    PruneBackups(*plan.backup, copy);
    return {ReplaceWay::InPlace, target.id, copy};
}

// Decides the way of the save. A new file beside the old one is the way,
// unless it cannot be made to be the same file: more than one name leads to
// the old one, the folder takes no new file from this user, or the new file
// cannot be given the old one's owner, mode or attributes. Then the old file
// is rewritten in place.
SavePlan PlanSave(int dirfd, const FileLocation& target, const platform::File* old,
                  const ReplaceOptions& options) {
    const char* const verb = target.exists ? "write" : "create";
    SavePlan plan;
    if (options.keepBackup && target.exists) {
        plan.backup =
            BackupPlaceFor(target.folder, target.name,
                           options.backupRoot.empty() ? BackupRoot() : options.backupRoot);
    }
    plan.copyFolder = CopyFolder(options);
    plan.way = target.exists ? ReplaceWay::Renamed : ReplaceWay::Created;
    try {
        if (old != nullptr && old->Status().links > 1) {
            plan.way = ReplaceWay::InPlace;
            return plan;
        }
    } catch (const platform::SystemError& error) {
        throw FileError(verb, target.given, error);
    }
    try {
        plan.temporaryFile = CreateTemporary(dirfd, TemporaryPrefix(target.name), plan.temporary);
    } catch (const platform::SystemError& failure) {
        if (target.exists && (failure.Code() == EACCES || failure.Code() == EPERM)) {
            plan.way = ReplaceWay::InPlace;
            return plan;
        }
        throw FileError(verb, target.given, FileErrorCause(failure));
    }
    Step("temporary-created");
    bool same = true;
    try {
        if (old != nullptr) {
            same = platform::CopyOwnerAndAttributes(*old, plan.temporaryFile);
        } else {
            plan.temporaryFile.TakeDefaultPermissions();
        }
    } catch (const platform::SystemError& error) {
        DiscardTemporary(dirfd, plan.temporary);
        throw FileError("write", target.given, error);
    }
    if (!same) {
        DiscardTemporary(dirfd, plan.temporary);
        plan.temporaryFile.Close();
        plan.temporary.clear();
        plan.way = ReplaceWay::InPlace;
    }
    return plan;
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
    platform::Folder dir;
    try {
        dir = platform::Folder::Open(target.folder);
    } catch (const platform::SystemError& error) {
        throw FileError(verb, path, error);
    }
    const int dirfd = static_cast<int>(dir.NativeHandle());
    const char* const name = target.name.c_str();

    // The name must still lead to the file that was opened, itself no link.
    platform::File old;
    if (target.exists) {
        try {
            old = dir.OpenForReading(target.name);
        } catch (const platform::SystemError& error) {
            if (error.Kind() != platform::ErrorKind::Link &&
                error.Kind() != platform::ErrorKind::NotRegular) {
                throw FileError("write", path, error);
            }
        }
        if (!old || old.Identity() != target.id) {
            throw FileError("write", path, "The file was replaced after it was opened");
        }
    } else if (dir.Has(target.name)) {
        throw FileError("write", path, "A file appeared there after the check");
    }
    RemoveLeftovers(dirfd, TemporaryPrefix(target.name));

    SavePlan plan = PlanSave(dirfd, target, target.exists ? &old : nullptr, options);
    if (plan.way == ReplaceWay::InPlace) {
        return RewriteInPlace(dir, target, produce, options, plan);
    }
    const std::string& temporary = plan.temporary;
    const auto discard = [&] { DiscardTemporary(dirfd, temporary); };
    std::string backup;
    try {
        WriteProduced(plan.temporaryFile, produce, path, options.maxSize);
        Step("temporary-written");
        plan.temporaryFile.Flush();
        Step("temporary-flushed");
        if (target.exists) {
            if (!dir.Has(target.name) || dir.StatusOf(target.name).id != target.id) {
                discard();
                throw FileError("write", path, "The file was replaced after it was opened");
            }
            if (options.unchanged && !options.unchanged(old)) {
                discard();
                throw ChangedUnderneathError("changed while being edited; nothing written");
            }
            if (plan.backup) {
                backup = MakeBackup(old, dirfd, target.name, true, *plan.backup, path);
                Step("backup-kept");
            }
        }
        const SignalsHeld held;
        if (::renameat(dirfd, temporary.c_str(), dirfd, name) != 0) {
            const int error = errno;
            if (!backup.empty()) {
                ::unlink(backup.c_str());
            }
            throw platform::SystemError(error);
        }
        ForgetTemporary();
    } catch (const platform::SystemError& error) {
        discard();
        throw FileError("write", path, error);
    } catch (...) {
        discard();
        throw;
    }
    Step("renamed");
    if (plan.backup) {
        PruneBackups(*plan.backup, backup);
    }
    const FileIdentity written = plan.temporaryFile.Identity();
    try {
        dir.Flush();
    } catch (const platform::SystemError& error) {
        // The new file is in place, but the rename may not survive a power cut.
        throw UserError("Cannot write to folder \"" + target.folder + "\". " + error.Text());
    }
    Step("folder-flushed");
    return {plan.way, written, backup};
}

} // namespace velmoria
