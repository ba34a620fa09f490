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

} // namespace velmoria::platform
