#include "document/FileIdentity.h"

#include "document/UserErrors.h"
#include "platform/Folder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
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

// The next character of a UTF-8 name, a byte of no valid sequence as
// itself; at moves past it.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length <= 1 || at + length > text.size()) {
        ++at;
        return lead;
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return lead;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return c;
}

// The small letter of the scripts players name their saves in; a file
// system that ignores case folds at least these.
char32_t Folded(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return c | 1;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return (c & 1) != 0 ? c + 1 : c;
    }
    return c;
}

bool SameButCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (Folded(NextCharacter(a, i)) != Folded(NextCharacter(b, j))) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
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
    try {
        const platform::Folder dir = platform::Folder::Open(folder);
        std::vector<std::string> others;
        for (platform::FolderEntry& entry : dir.Entries()) {
            if (entry.name == name) {
                return name;
            }
            others.push_back(std::move(entry.name));
        }
        if (!dir.Has(name)) {
            return name;
        }
        const FileIdentity typed = dir.StatusOf(name).id;
        std::vector<std::string> sameButCase;
        for (const std::string& other : others) {
            if (dir.Has(other) && dir.StatusOf(other).id == typed) {
                return other;
            }
            if (SameButCase(other, name)) {
                sameButCase.push_back(other);
            }
        }
        // FUSE without inode numbers of its own numbers each spelling apart;
        // the one entry equal but for case is the file the typed name found.
        return sameButCase.size() == 1 ? sameButCase.front() : name;
    } catch (const platform::SystemError&) {
        return name; // a folder that cannot be listed keeps the typed spelling
    }
}

platform::File OpenRegularForReading(const std::filesystem::path& path, std::uint64_t maxSize,
                                     FileLocation* where) {
    const std::string bytes = path.string();
    platform::File file;
    platform::FileStatus status;
    try {
        file = platform::OpenForReading(path);
        status = file.Status();
    } catch (const platform::SystemError& error) {
        throw FileError("open", path, error);
    }
    if (status.size >= maxSize) {
        throw FileError("open", path,
                        maxSize == kMaxSaveSize
                            ? std::string("The file is 4 GB or larger")
                            : "The file is " + std::to_string(maxSize >> 20) + " MB or larger");
    }
    if (where != nullptr) {
        const std::string full = Resolved(bytes);
        struct stat named {};
        // The name must still lead to the file just opened.
        if (full.empty() || ::stat(full.c_str(), &named) != 0 ||
            FileIdentity{named.st_dev, named.st_ino} != status.id) {
            throw FileError("open", path, "The file was replaced while being opened");
        }
        where->given = path;
        Split(full, *where);
        where->id = status.id;
        where->exists = true;
        UseNameOnDisk(*where);
    }
    return file;
}

FileLocation LocateOutput(const std::filesystem::path& path) {
    const std::string bytes = path.string();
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

std::string ReadWhole(int fd, const std::filesystem::path& path) {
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
