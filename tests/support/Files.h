#pragma once
// Whole-file reads and writes for setting up and checking tests. Plain
// system calls, so they also work in a child that gave up its privileges.

#include <QString>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velmoria::testing {

// A file descriptor a test opened itself, closed when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) {
                ::close(fd_);
            }
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The file's bytes, or "<missing>" when it is not a regular file that can be read.
std::string ReadFile(const std::string& path);
std::string ReadFile(const QString& path);
inline std::string ReadFile(const char* path) {
    return ReadFile(std::string(path));
}

// Makes or replaces the file with exactly these bytes. False when that failed.
bool WriteFile(const std::string& path, std::string_view bytes);
bool WriteFile(const QString& path, std::string_view bytes);
inline bool WriteFile(const char* path, std::string_view bytes) {
    return WriteFile(std::string(path), bytes);
}

// The names in a folder, sorted, without "." and ".."; none when it cannot be read.
std::vector<std::string> ListFolder(const std::string& path);

} // namespace velmoria::testing
