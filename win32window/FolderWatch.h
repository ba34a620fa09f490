#pragma once
// Tells a window when a folder's files change: a file written, grown, cut,
// made, removed or renamed in it. Games write a new file and rename it over
// the old, so the folder is what is watched, not the file. A thread of its
// own waits on the system's change notification and posts the message; the
// window decides what the change means.

// clang-format off
#include <windows.h>
// clang-format on

#include <filesystem>
#include <thread>

namespace velmoria::win32 {

class FolderWatch {
public:
    // Posts message to window at each change in folder. Watches nothing when
    // the folder cannot be watched (Started() is then false).
    FolderWatch(const std::filesystem::path& folder, HWND window, UINT message);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool Started() const { return thread_.joinable(); }

private:
    HANDLE change_ = INVALID_HANDLE_VALUE;
    HANDLE stop_ = nullptr;
    std::thread thread_;
};

} // namespace velmoria::win32
