#include "platform/Process.h"

#include "platform/SystemError.h"
#include "platform/posix/Retry.h"

#include <unistd.h>

namespace velmoria::platform {

void UseBinaryStandardStreams() {}

void WriteAll(StandardStream stream, std::string_view bytes) {
    const int fd = stream == StandardStream::Error   ? STDERR_FILENO
                   : stream == StandardStream::Input ? STDIN_FILENO
                                                     : STDOUT_FILENO;
    while (!bytes.empty()) {
        const ssize_t n = posix::Retry([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (n < 0) {
            throw LastSystemError();
        }
        if (n == 0) {
            throw SystemError(EIO);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t ReadStandardInput(void* into, std::size_t size) {
    const ssize_t n = posix::Retry([&] { return ::read(STDIN_FILENO, into, size); });
    posix::Check(n >= 0);
    return static_cast<std::size_t>(n);
}

} // namespace velmoria::platform
