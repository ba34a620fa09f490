#pragma once
// The Windows API for games/'s Windows files, and a handle closed on every
// way out of a function.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velmoria::games {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (Valid()) {
            ::CloseHandle(handle_);
        }
    }
    HANDLE Get() const { return handle_; }
    // Some calls fail with null, others with INVALID_HANDLE_VALUE.
    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

} // namespace velmoria::games
