#include "document/FileIdentity.h"

#include "document/UserErrors.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmoria {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

namespace {

constexpr const char* kNotRegular = "Not a regular file";

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The name with every link followed, or empty with errno set.
std::string Resolved(const std::string& path) {
    char* full = ::realpath(path.c_str(), nullptr);
    if (full == nullptr) {
        return {};
    }
    std::string out(full);
    std::free(full);
    return out;
}

void Split(const std::string& resolved, FileLocation& where) {
    const std::size_t slash = resolved.rfind('/');
    where.folder = slash == 0 ? std::string("/") : resolved.substr(0, slash);
    where.name = resolved.substr(slash + 1);
}

// Where the folder lists the file under another spelling, the location
// names it as listed, and its identity is what that name gives.
void UseNameOnDisk(FileLocation& where) {
    const std::string listed = NameOnDisk(where.folder, where.name);
    struct stat st {};
    if (listed != where.name && ::lstat((where.folder + "/" + listed).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode)) {
        where.name = listed;
        where.id = {st.st_dev, st.st_ino};
    }
}

} // namespace

std::string NameOnDisk(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return name;
    }
    std::vector<std::string> others;
    bool exact = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (name == entry->d_name) {
            exact = true;
            break;
        }
        others.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    if (exact) {
        return name;
    }
    struct stat typed {};
    if (::lstat((folder + "/" + name).c_str(), &typed) != 0) {
        return name;
    }
    const QString wanted = QFile::decodeName(QByteArray::fromStdString(name));
    std::vector<std::string> sameButCase;
    for (const std::string& other : others) {
        struct stat st {};
        if (::lstat((folder + "/" + other).c_str(), &st) == 0 && st.st_dev == typed.st_dev &&
            st.st_ino == typed.st_ino) {
            return other;
        }
        if (QFile::decodeName(QByteArray::fromStdString(other))
                .compare(wanted, Qt::CaseInsensitive) == 0) {
            sameButCase.push_back(other);
        }
    }
    // FUSE without inode numbers of its own numbers each spelling apart;
    // the one entry equal but for case is the file the typed name found.
    return sameButCase.size() == 1 ? sameButCase.front() : name;
}

UniqueFd OpenRegularForReading(const QString& path, std::uint64_t maxSize, FileLocation* where) {
    const std::string bytes = Bytes(path);
    // O_NONBLOCK: opening a FIFO with no writer would wait forever.
    UniqueFd fd(::open(bytes.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        throw FileError("open", path, FileErrorCause::FromErrno(errno));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        throw FileError("open", path, FileErrorCause::FromErrno(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileError("open", path, kNotRegular);
    }
    if (static_cast<std::uint64_t>(st.st_size) >= maxSize) {
        throw FileError("open", path,
                        maxSize == kMaxSaveSize
                            ? std::string("The file is 4 GB or larger")
                            : "The file is " + std::to_string(maxSize >> 20) + " MB or larger");
    }
    ::fcntl(fd.Get(), F_SETFL, 0); // back to blocking reads for a regular file
    if (where != nullptr) {
        const std::string full = Resolved(bytes);
        struct stat named {};
        // The name must still lead to the file just opened.
        if (full.empty() || ::stat(full.c_str(), &named) != 0 || named.st_dev != st.st_dev ||
            named.st_ino != st.st_ino) {
            throw FileError("open", path, "The file was replaced while being opened");
        }
        where->given = path;
        Split(full, *where);
        where->id = {st.st_dev, st.st_ino};
        where->exists = true;
        UseNameOnDisk(*where);
    }
    return fd;
}

FileLocation LocateOutput(const QString& path) {
    return LocateOutputBytes(Bytes(path), path);
}

FileLocation LocateOutputBytes(const std::string& bytes, const QString& path) {
    FileLocation where;
    where.given = path;
    struct stat own {};
    if (::lstat(bytes.c_str(), &own) != 0) {
        if (errno != ENOENT) {
            throw FileError("create", path, FileErrorCause::FromErrno(errno));
        }
        // A new file: its folder must exist and is resolved instead.
        const std::size_t slash = bytes.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : bytes.substr(0, slash + 1);
        const std::string full = Resolved(folder);
        struct stat st {};
        if (full.empty() || ::stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            throw FileError("create", path,
                            full.empty() ? FileErrorCause::FromErrno(errno)
                                         : FileErrorCause("Not a directory"));
        }
        where.folder = full;
        where.name = slash == std::string::npos ? bytes : bytes.substr(slash + 1);
        if (where.name.empty() || where.name == "." || where.name == "..") {
            throw FileError("create", path, "Is a directory");
        }
        return where;
    }
    struct stat st {};
    if (::stat(bytes.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            throw FileError("write", path, "Not writing through a dangling symbolic link");
        }
        throw FileError("write", path, FileErrorCause::FromErrno(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileError(S_ISDIR(st.st_mode) ? "create" : "write", path,
                        S_ISDIR(st.st_mode) ? "Is a directory" : kNotRegular);
    }
    const std::string full = Resolved(bytes);
    if (full.empty()) {
        throw FileError("write", path, FileErrorCause::FromErrno(errno));
    }
    Split(full, where);
    where.id = {st.st_dev, st.st_ino};
    where.exists = true;
    UseNameOnDisk(where);
    return where;
}

std::string ReadWhole(int fd, const QString& path) {
    std::string bytes;
    char buffer[1 << 16];
    off_t at = 0;
    while (true) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw FileError("read", path, FileErrorCause::FromErrno(errno));
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

} // namespace velmoria
