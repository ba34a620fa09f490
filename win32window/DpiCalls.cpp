/*
 * Each call is looked up by name in user32 on first use and kept in a function-local static, so
 * the lookup runs once. Where the name is missing, the pointer is null and the function falls back
 * on the older call, or on the system DPI.
 */
#include "win32window/DpiCalls.h"

namespace velmoria::win32 {
namespace {

template <class F> F Call(const char* name) {
    static HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

} // namespace

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // A zero or negative reading falls back on 96, the DPI at which design sizes are one to one.
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT DpiOf(HWND window) {
    static const auto call = Call<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    // A result of 0 gives the system DPI, the same as a missing call.
    const UINT dpi = call != nullptr ? call(window) : 0;
    return dpi != 0 ? dpi : SystemDpi();
}

void AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi) {
    static const auto call =
        Call<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    // Also taken when the DPI call fails, so rect is still adjusted, though without the DPI.
    if (call == nullptr || !call(rect, style, FALSE, exStyle, dpi)) {
        AdjustWindowRectEx(rect, style, FALSE, exStyle);
    }
}

int SystemMetricForDpi(int metric, UINT dpi) {
    static const auto call = Call<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
    return call != nullptr ? call(metric, dpi) : GetSystemMetrics(metric);
}

void BecomePerMonitorAware() {
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is the handle -4.
    static const auto call = Call<BOOL(WINAPI*)(HANDLE)>("SetProcessDpiAwarenessContext");
    if (call != nullptr) {
        call(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
    }
}

} // namespace velmoria::win32
