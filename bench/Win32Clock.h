#pragma once
// The clocks of the Windows window's figures (scripts/bench-win32-window):
// milliseconds since the process was created, as the system keeps it (so
// Wine's own start is in every figure alike), and a steady clock for spans.

// clang-format off
#include <windows.h>
// clang-format on

inline double MsSinceStart() {
    FILETIME created{};
    FILETIME ignored{};
    GetProcessTimes(GetCurrentProcess(), &created, &ignored, &ignored, &ignored);
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
}

inline double MsNow() {
    LARGE_INTEGER at{};
    LARGE_INTEGER rate{};
    QueryPerformanceCounter(&at);
    QueryPerformanceFrequency(&rate);
    return static_cast<double>(at.QuadPart) * 1000.0 / static_cast<double>(rate.QuadPart);
}
