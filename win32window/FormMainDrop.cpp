// Files dropped on TFormMain: the first opens, as Open would, after the
// unsaved-changes question.

#include "session/UnsavedQuestion.h"
#include "win32window/FormMainCommon.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <filesystem>
#include <string>
#include <vector>

namespace velmoria::win32 {

void TFormMain::OpenDropped(HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::filesystem::path> files;
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        DragQueryFileW(drop, i, name.data(), length + 1);
        name.resize(length);
        files.emplace_back(name);
    }
    DragFinish(drop);
    if (files.empty()) {
        return;
    }
    // A drop replaces the open save as Open does, so it asks the same question.
    if (session_.IsOpen() && !SettleUnsavedChanges(kBeforeOpeningAnother)) {
        return;
    }
    OpenFile(files.front());
    if (files.size() > 1) {
        Log(L"Dropped " + std::to_wstring(files.size()) +
            L" files: opened only the first, ignored the other " +
            std::to_wstring(files.size() - 1));
    }
}

} // namespace velmoria::win32
