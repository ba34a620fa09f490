// What a File does the same on every system; its system calls are in
// posix/File.cpp and win32/File.cpp.

#include "platform/File.h"

#include <utility>

namespace velmoria::platform {

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

File::~File() {
    Close();
}

// char8_t is UTF-8 to std::filesystem on Windows and the bytes themselves on
// POSIX, whichever the narrow strings' code page is.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathOfText(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace velmoria::platform
