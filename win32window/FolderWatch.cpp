#include "win32window/FolderWatch.h"

namespace velmoria::win32 {

// The thread waits on a manual-reset stop event and a change notification, which is not recursive.
// Each change posts message and re-arms the watch; the destructor sets the event to end the loop.
FolderWatch::FolderWatch(const std::filesystem::path& folder, HWND window, UINT message) {
    change_ = FindFirstChangeNotificationW(folder.c_str(), FALSE,
                                           FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                               FILE_NOTIFY_CHANGE_LAST_WRITE);
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (change_ == INVALID_HANDLE_VALUE || stop_ == nullptr) {
        return;
    }
    thread_ = std::thread([change = change_, stop = stop_, window, message] {
        const HANDLE waits[] = {stop, change};
        // Stop comes first, so when both are signalled the thread ends; a failed wait ends it too.
        while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            PostMessageW(window, message, 0, 0);
            if (!FindNextChangeNotification(change)) {
                return;
            }
        }
    });
}

FolderWatch::~FolderWatch() {
    if (stop_ != nullptr) {
        SetEvent(stop_);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // Closed only after the join, so the thread never waits on a closed handle.
    if (change_ != INVALID_HANDLE_VALUE) {
        FindCloseChangeNotification(change_);
    }
    if (stop_ != nullptr) {
        CloseHandle(stop_);
    }
}

} // namespace velmoria::win32
