// Reading a save's first lines with POSIX calls.

#include "games/SaveSummary.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoria::games {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// Up to size bytes; fewer only at the end of the file. -1 on an error.
ssize_t ReadFully(int fd, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

std::optional<SaveSummary> ReadSaveSummary(const std::filesystem::path& file) {
    // O_NONBLOCK: a FIFO put where a save was expected is opened, seen to be
    // no regular file and closed, never waited on.
    const Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8 ||
        static_cast<std::uintmax_t>(st.st_size) > kLargestListedSave) {
        return std::nullopt;
    }
    std::array<char, 1 << 16> buffer;
    if (ReadFully(fd.Get(), buffer.data(), 8) != 8) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        if (buffer[i] != 0) {
            return std::nullopt;
        }
    }
    SaveHeaderScanner scanner;
    for (;;) {
        const ssize_t n = ReadFully(fd.Get(), buffer.data(), buffer.size());
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0 || !scanner.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            break;
        }
    }
    scanner.Finish();
    if (!scanner.Complete()) {
        return std::nullopt;
    }
    SaveSummary summary{scanner.SaveName(), scanner.LevelCode(), {}};
    summary.modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return summary;
}

} // namespace velmoria::games
