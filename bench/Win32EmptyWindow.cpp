// The least a Windows program does before the user sees a window: start,
// make and show one empty window of the editor's size, paint it. The
// Windows editor's start is measured against it (scripts/bench-win32-window),
// as the Qt editor's is against a Qt hello-world. Prints "shown_ms=...",
// counted from the process's creation as the window's figures are.

#include "bench/Win32Clock.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>

int wmain() {
    WNDCLASSEXW kind{};
    kind.cbSize = sizeof(kind);
    kind.lpfnWndProc = DefWindowProcW;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    kind.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    kind.lpszClassName = L"VelmoriaBenchEmpty";
    if (RegisterClassExW(&kind) == 0) {
        return 1;
    }
    HWND window =
        CreateWindowExW(0, kind.lpszClassName, L"Empty", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 467, 511, nullptr, nullptr, kind.hInstance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    std::printf("shown_ms=%.1f\n", MsSinceStart());
    return 0;
}
