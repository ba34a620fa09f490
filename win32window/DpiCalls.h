#pragma once
// The per-monitor DPI calls of Windows 10, looked up when first used: the
// build targets Windows 8 (platform/), where they are missing, and there
// the window falls back on the system's one DPI.

// clang-format off
#include <windows.h>
// clang-format on

namespace velmoria::win32 {

UINT DpiOf(HWND window);
// The system's DPI: that of the main screen, where a new window opens.
UINT SystemDpi();
void AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi);
int SystemMetricForDpi(int metric, UINT dpi);
// Per-monitor (v2) awareness for the process, where the system has it.
void BecomePerMonitorAware();

} // namespace velmoria::win32
