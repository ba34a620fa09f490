/*
 * Gives this process's id and users, and reads and writes the standard streams through their POSIX
 * descriptors. Streams are bytes already, so the binary switch does nothing, no stream counts as a
 * console, and console text is refused with ENOTTY.
 */
#include "platform/Process.h"

#include "platform/SystemError.h"
#include "platform/posix/Retry.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoria::platform {

std::int64_t ThisProcessId() {
    return static_cast<std::int64_t>(::getpid());
}

ProcessUsers ThisProcessUsers() {
    return {static_cast<std::int64_t>(::getuid()), static_cast<std::int64_t>(::geteuid())};
}

void UseBinaryStandardStreams() {}

void WriteAll(StandardStream stream, std::string_view bytes) {
    // Any value but Error and Input goes to standard output.
    const int fd = stream == StandardStream::Error   ? STDERR_FILENO
                   : stream == StandardStream::Input ? STDIN_FILENO
                                                     : STDOUT_FILENO;
    // A pipe or terminal that takes nothing and gives no error.
    posix::WriteEvery(bytes, EIO, [&](const char* data, std::size_t size, std::uint64_t) {
        // The offset is unused: a stream writes from where it stands.
        return ::write(fd, data, size);
    });
}

bool IsConsole(StandardStream) {
    return false;
}

// No stream is a console here (IsConsole), so nothing is written as one.
void WriteConsoleText(StandardStream, std::u16string_view) {
    throw SystemError(ENOTTY);
}

// Returns 0 at end of input; a read a signal interrupted is made again.
std::size_t ReadStandardInput(void* into, std::size_t size) {
    const ssize_t n = posix::Retry([&] { return ::read(STDIN_FILENO, into, size); });
    posix::Check(n >= 0);
    return static_cast<std::size_t>(n);
}

std::optional<std::uint64_t> StandardInputFileSize() {
    struct stat st {};
    // Only a regular file has a size worth reporting; a pipe or terminal gives nullopt.
    if (::fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

} // namespace velmoria::platform
