// Reading /proc files and links in one go, keeping the error that stopped
// the read: whether a process may not be looked at or has gone.

#include "games/linux/ProcFiles.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velmoria::games::running {
namespace {

// environ and cmdline are at most a few hundred KiB; a larger one is cut.
constexpr std::size_t kMaxProcFileSize = std::size_t{4} << 20;

} // namespace

ProcText ReadProcFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {{}, errno};
    }
    ProcText read;
    std::array<char, 1 << 14> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            read.error = errno;
        }
        if (n <= 0 || read.text.size() + static_cast<std::size_t>(n) > kMaxProcFileSize) {
            break;
        }
        read.text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return read;
}

ProcText ReadLink(const std::string& path) {
    std::array<char, 4096> buffer;
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
        return {{}, errno};
    }
    if (n == 0 || static_cast<std::size_t>(n) >= buffer.size()) {
        return {{}, ENAMETOOLONG};
    }
    return {std::string(buffer.data(), static_cast<std::size_t>(n)), 0};
}

bool MayNotRead(int error) {
    return error == EACCES || error == EPERM;
}

} // namespace velmoria::games::running
