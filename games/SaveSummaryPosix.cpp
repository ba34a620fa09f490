// Reading a save's first lines with POSIX calls.

#include "games/SaveSummary.h"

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

} // namespace

std::optional<SaveSummary> ReadSaveSummary(const std::filesystem::path& file) {
    // O_NONBLOCK: a FIFO put where a save was expected is opened, seen to be
    // no regular file and closed, never waited on.
    const Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    std::optional<SaveSummary> summary = SummaryFromReader(
        static_cast<std::uintmax_t>(st.st_size), [&](char* into, std::size_t size) {
            for (;;) {
                const ssize_t n = ::read(fd.Get(), into, size);
                if (n >= 0 || errno != EINTR) {
                    return static_cast<long long>(n);
                }
            }
        });
    if (!summary) {
        return std::nullopt;
    }
    summary->modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return summary;
}

} // namespace velmoria::games
