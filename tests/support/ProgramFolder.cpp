/*
 * Returns the running program's folder: its path comes from GetModuleFileNameW on Windows and from
 * the /proc/self/exe link elsewhere.
 */
#include "tests/support/ProgramFolder.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <string>
#include <windows.h>
#endif

namespace velmoria::testing {

std::filesystem::path ThisProgramsFolder() {
#ifdef _WIN32
    // Long enough for a path past MAX_PATH.
    std::wstring self(32768, L'\0');
    // Resizing to the returned length drops the unused buffer; a failed call returns 0, which
    // gives an empty path.
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return std::filesystem::path(self).parent_path();
#else
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
#endif
}

} // namespace velmoria::testing
