// TFormMain's Level and Common Tasks lists: a level chosen, a task's
// entry jumped to, and each list dropped down as wide as its widest item.

#include "win32window/DpiCalls.h"
#include "win32window/FormMainCommon.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <string>

namespace velmoria::win32 {

void TFormMain::ComboBoxLevelChange() {
    Handle([&] {
        const int index = static_cast<int>(SendMessageW(ComboBoxLevel, CB_GETCURSEL, 0, 0));
        const CommitResult result = session_.SetLevel(index);
        if (result.Changed()) {
            Log(*result.log);
            UpdateTitle();
        }
    });
}

void TFormMain::WidenDropDown(HWND combo) {
    // The list as wide as its widest item in the window's font, the list's
    // own scroll bar and edges beside it; never narrower than the box.
    HDC dc = GetDC(combo);
    HGDIOBJ old = SelectObject(dc, font_);
    int widest = 1;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const auto length = static_cast<int>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0));
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), length, &size);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    widest += SystemMetricForDpi(SM_CXVSCROLL, dpi_) + MulDiv(8, static_cast<int>(dpi_), 96);
    SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest), 0);
}

void TFormMain::ComboBoxLevelDropDown() {
    Handle([&] { WidenDropDown(ComboBoxLevel); });
}

void TFormMain::comboboxTasksDropDown() {
    Handle([&] { WidenDropDown(comboboxTasks); });
}

void TFormMain::comboboxTasksChange() {
    Handle([&] {
        const int index = static_cast<int>(SendMessageW(comboboxTasks, CB_GETCURSEL, 0, 0));
        const TaskJump jump = tasks_.Choose(session_, index);
        if (jump.log) {
            Log(*jump.log);
        }
        if (!jump.shown) {
            SendMessageW(comboboxTasks, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            return;
        }
        JumpTo(jump.node);
    });
}

void TFormMain::JumpTo(NodeId k) {
    tree.Select(k);
}

} // namespace velmoria::win32
