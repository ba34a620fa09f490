#include "document/SaveBackups.h"

#include "document/UserErrors.h"

#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoria {
namespace {

struct Failure {
    int error;
};

void Check(bool ok) {
    if (!ok) {
        throw Failure{errno};
    }
}

std::string FolderHash(std::string_view folder) {
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    for (const unsigned char c : folder) {
        h = (h ^ c) * 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return std::string(text, 12);
}

// "2026-01-31T12-00-00Z" and a counter from 1; a clash gets ".N" before ".sav".
std::string BackupName(std::time_t when, int counter) {
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc);
    std::string name = text;
    if (counter > 1) {
        name += '.';
        name += std::to_string(counter);
    }
    name += ".sav";
    return name;
}

constexpr std::size_t kStampLength = 20;

// Orders backups by time, then counter; false for names that are no backup.
bool SortKey(std::string_view name, std::string& stamp, long& counter) {
    if (name.size() < kStampLength + 4 || name.substr(name.size() - 4) != ".sav" ||
        name[kStampLength - 1] != 'Z') {
        return false;
    }
    stamp = std::string(name.substr(0, kStampLength));
    const std::string_view rest = name.substr(kStampLength, name.size() - kStampLength - 4);
    counter = 1;
    if (rest.empty()) {
        return true;
    }
    if (rest[0] != '.' || rest.size() < 2) {
        return false;
    }
    counter = 0;
    for (const char c : rest.substr(1)) {
        if (c < '0' || c > '9') {
            return false;
        }
        counter = counter * 10 + (c - '0');
    }
    return true;
}

// A counter above every backup of the same second, so that a version taken
// after older ones were pruned never takes a freed, older-looking name.
int NextCounter(const std::string& backupFolder, const std::string& firstName) {
    std::string stamp;
    long counter = 0;
    SortKey(firstName, stamp, counter);
    long highest = 0;
    for (const BackupEntry& e : ListBackups(backupFolder)) {
        std::string theirs;
        long theirCounter = 0;
        if (SortKey(e.fileName, theirs, theirCounter) && theirs == stamp) {
            highest = std::max(highest, theirCounter);
        }
    }
    return static_cast<int>(highest + 1);
}

// mkdir -p on the bytes of the path, so a name no QString holds still works.
// New folders are the user's own: backups may hold what others may not read.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (at == std::string::npos) {
            break;
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

void FlushFolder(int dirfd) {
    Check(::fsync(dirfd) == 0);
}

// Copies from's bytes into to: a shared copy where the file system can,
// else a copy in the kernel, else through a buffer.
void CopyBytes(int from, int to) {
    struct stat st {};
    Check(::fstat(from, &st) == 0);
    if (::ioctl(to, FICLONE, from) == 0) {
        return;
    }
    off_t in = 0;
    off_t left = st.st_size;
    bool kernel = true;
    while (left > 0 && kernel) {
        const ssize_t n = ::copy_file_range(from, &in, to, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                      errno == EBADF)) {
            kernel = false;
            break;
        }
        if (n < 0) {
            throw Failure{errno};
        }
        if (n == 0) {
            break;
        }
        left -= n;
    }
    if (kernel) {
        Check(in == st.st_size || ::ftruncate(to, in) == 0);
        return;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, in);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        Check(n >= 0);
        if (n == 0) {
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buffer + done, static_cast<size_t>(n - done), in + done);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                throw Failure{w == 0 ? ENOSPC : errno};
            }
            done += w;
        }
        in += n;
    }
}

} // namespace

QString BackupRoot() {
    const QByteArray given = qgetenv("VELMORIA_BACKUP_DIR");
    if (!given.isEmpty()) {
        return QFile::decodeName(given);
    }
    // Fixed, not the running program's name, so the editor and the tool share it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velmoria-editor/backups");
}

std::string BackupFolderFor(const std::string& folder, const std::string& name,
                            const QString& root) {
    std::string hash = "-";
    hash += FolderHash(folder);
    std::string kept = name;
    if (kept.size() + hash.size() > NAME_MAX) {
        kept.resize(NAME_MAX - hash.size());
        // Cut at a character's start, not inside a UTF-8 sequence.
        while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) {
            kept.pop_back();
        }
        if (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0x80) != 0) {
            kept.pop_back();
        }
    }
    return QFile::encodeName(root).toStdString() + "/" + kept + hash;
}

std::vector<BackupEntry> ListBackups(const std::string& backupFolder) {
    struct Keyed {
        std::string stamp;
        long counter;
        BackupEntry entry;
    };
    std::vector<Keyed> found;
    DIR* dir = ::opendir(backupFolder.c_str());
    if (dir == nullptr) {
        return {};
    }
    while (const dirent* e = ::readdir(dir)) {
        Keyed k;
        if (!SortKey(e->d_name, k.stamp, k.counter)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            continue;
        }
        k.entry = {backupFolder + "/" + e->d_name, e->d_name,
                   static_cast<std::uint64_t>(st.st_size)};
        found.push_back(std::move(k));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.counter > b.counter;
    });
    std::vector<BackupEntry> out;
    out.reserve(found.size());
    for (Keyed& k : found) {
        out.push_back(std::move(k.entry));
    }
    return out;
}

void PruneBackups(const std::string& backupFolder, std::size_t keep) {
    const std::vector<BackupEntry> all = ListBackups(backupFolder);
    for (std::size_t i = std::max<std::size_t>(keep, 1); i < all.size(); ++i) {
        ::unlink(all[i].path.c_str());
    }
}

std::string MakeBackup(int from, int dirfd, const std::string& name, bool mayLink,
                       const std::string& backupFolder, const QString& savePath) {
    const auto fail = [&](int error) {
        return FileError("write", savePath,
                         "No backup of it could be kept in \"" + backupFolder +
                             "\": " + FileErrorCause::FromErrno(error).Text());
    };
    if (!MakeFolders(backupFolder)) {
        throw fail(errno);
    }
    UniqueFd folder(::open(backupFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        throw fail(errno);
    }
    struct stat source {};
    if (::fstat(from, &source) != 0) {
        throw fail(errno);
    }
    const std::time_t now = std::time(nullptr);
    std::string chosen;
    try {
        for (int counter = NextCounter(backupFolder, BackupName(now, 1));; ++counter) {
            chosen = BackupName(now, counter);
            if (mayLink) {
                if (::linkat(dirfd, name.c_str(), folder.Get(), chosen.c_str(), 0) == 0) {
                    struct stat linked {};
                    if (::fstatat(folder.Get(), chosen.c_str(), &linked, AT_SYMLINK_NOFOLLOW) ==
                            0 &&
                        linked.st_ino == source.st_ino && linked.st_dev == source.st_dev) {
                        FlushFolder(folder.Get());
                        return backupFolder + "/" + chosen;
                    }
                    // The name led to another file by now: copy the opened one.
                    ::unlinkat(folder.Get(), chosen.c_str(), 0);
                    mayLink = false;
                } else if (errno == EEXIST) {
                    continue;
                } else {
                    mayLink = false; // another file system, or links not allowed
                }
            }
            UniqueFd to(::openat(folder.Get(), chosen.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!to && errno == EEXIST) {
                continue;
            }
            Check(static_cast<bool>(to));
            try {
                CopyBytes(from, to.Get());
                Check(::fsync(to.Get()) == 0);
                FlushFolder(folder.Get());
            } catch (...) {
                ::unlinkat(folder.Get(), chosen.c_str(), 0);
                throw;
            }
            return backupFolder + "/" + chosen;
        }
    } catch (const Failure& failure) {
        throw fail(failure.error);
    }
}

} // namespace velmoria
