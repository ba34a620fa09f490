#include "platform/ProcFiles.h"

#include "platform/posix/Retry.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velmoria::platform {
namespace {

// environ and cmdline are at most a few hundred KiB; a larger one is cut.
constexpr std::size_t kMaxProcFileSize = std::size_t{4} << 20;

ProcText Failed(int error) {
    return {{}, KindOf(error)};
}

} // namespace

ProcText ReadProcFile(const std::filesystem::path& path) {
    const int fd = posix::Retry([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) {
        return Failed(errno);
    }
    ProcText read;
    std::array<char, 1 << 14> buffer;
    for (;;) {
        const ssize_t n = posix::Retry([&] { return ::read(fd, buffer.data(), buffer.size()); });
        if (n < 0) {
            read.failure = KindOf(errno);
        }
        if (n <= 0 || read.text.size() + static_cast<std::size_t>(n) > kMaxProcFileSize) {
            break;
        }
        read.text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return read;
}

ProcText ReadProcLink(const std::filesystem::path& path) {
    std::array<char, 4096> buffer;
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
        return Failed(errno);
    }
    // A link as long as the buffer may have been cut.
    if (n == 0 || static_cast<std::size_t>(n) >= buffer.size()) {
        return Failed(ENAMETOOLONG);
    }
    return {std::string(buffer.data(), static_cast<std::size_t>(n)), std::nullopt};
}

} // namespace velmoria::platform
