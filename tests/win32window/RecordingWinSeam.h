#pragma once
// The Windows window's dialogs for tests: the shared recorder
// (tests/support/RecordingDialogs.h) answers and records every question;
// this adds only whether the window was on the screen as each error was
// shown. The Qt window's is tests/support/RecordingSeam.h.

#include "tests/support/RecordingDialogs.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <string>
#include <vector>

namespace velmoria::win32::testing {

class RecordingWinSeam : public velmoria::testing::RecordingDialogs {
public:
    // Whether the window was on the screen as each error was shown.
    std::vector<bool> errorsOverShownWindow;
    HWND window = nullptr; // the window the boxes are over

    void ShowError(const std::string& title, const std::string& text) override {
        RecordingDialogs::ShowError(title, text);
        errorsOverShownWindow.push_back(window != nullptr && IsWindowVisible(window) != FALSE);
    }
};

} // namespace velmoria::win32::testing
