#pragma once
// What the tests of the Windows build do to files as another program or the
// user would: attributes, a handle of another program's with its sharing, a
// junction; and whether they run under Wine, whose behaviour differs.
// For the tests of the Windows build only.

#include <filesystem>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velmoria::testing {

bool UnderWine();

DWORD AttributesOf(const std::filesystem::path& path);

// A raw handle as another program would hold it.
struct Held {
    HANDLE handle;
    Held(const std::filesystem::path& path, DWORD access, DWORD share)
        : handle(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~Held() {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    std::string Read() const {
        char buffer[64] = {};
        DWORD got = 0;
        ::SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
        return ::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) != 0
                   ? std::string(buffer, got)
                   : "<failed>";
    }
};

// A junction at link to target: the reparse point Windows lets every user
// make. Wine has none; it shows a Unix symbolic link as one, which a Windows
// program can still make there by running ln. False when none was made.
bool MakeJunction(const std::filesystem::path& link, const std::filesystem::path& target);
// A symbolic link at link to the file target. Windows makes one for a user
// without the privilege in developer mode only; Wine makes one its own
// calls find nothing behind, so there it is a Unix symbolic link, made by
// running ln, which Wine follows. False when none was made.
bool MakeFileLink(const std::filesystem::path& link, const std::filesystem::path& target);
// Removes the junction itself, never what it leads to; true when it is gone.
// A test removes its junctions before its scratch folder: the standard
// library takes one for a folder and, under Wine, never finishes removing it.
bool RemoveJunction(const std::filesystem::path& link);

} // namespace velmoria::testing
