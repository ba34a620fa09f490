/*
 * Makes and removes the links the Windows tests need. MakeJunction writes a mount point into a
 * freshly made empty folder, and MakeFileLink asks for a relative symbolic link. When the system
 * call fails under Wine, each runs ln -s through the Z: drive on the Unix names that UnixNameOf
 * gets from Wine; RemoveJunction falls back to rm -f the same way. RunUnix cannot wait on those
 * processes, so each caller passes it a check on the link's attributes, which it polls.
 */
#include "tests/support/WindowsFiles.h"

#include <algorithm>
#include <functional>
#include <winioctl.h>

namespace velmoria::testing {
namespace fs = std::filesystem;

bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

DWORD AttributesOf(const fs::path& path) {
    return ::GetFileAttributesW(path.c_str());
}

namespace {

// Runs a Unix program by Wine's Z: drive and waits until done says so:
// Wine cannot wait on a Unix process.
bool RunUnix(std::wstring command, const std::function<bool()>& done) {
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &start, &process) == 0) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // It polls up to 200 times at 50 ms each, ten seconds, before giving up.
    for (int tries = 0; tries < 200; ++tries) {
        if (done()) {
            return true;
        }
        ::Sleep(50);
    }
    return false;
}

// The Unix name of a Windows path under Wine; empty elsewhere.
std::wstring UnixNameOf(const fs::path& path) {
    using UnixName = char*(__cdecl*)(const WCHAR*);
    // This export is looked up at run time because kernel32 has it only under Wine. The name it
    // returns is on the process heap and is freed here once it has been copied.
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        return {};
    }
    char* name = unixName(fs::absolute(path).c_str());
    if (name == nullptr) {
        return {};
    }
    std::wstring wide = fs::path(name).wstring();
    ::HeapFree(::GetProcessHeap(), 0, name);
    return wide;
}

} // namespace

bool RemoveJunction(const fs::path& link) {
    // RemoveDirectoryW on a junction removes the link, not its target; a link that is already gone
    // also counts as removed.
    if (::RemoveDirectoryW(link.c_str()) != 0 || AttributesOf(link) == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    // Wine's junction is a Unix symbolic link, which it will not remove.
    const std::wstring at = UnixNameOf(link);
    return UnderWine() && !at.empty() && RunUnix(L"Z:\\bin\\rm -f \"" + at + L"\"", [&] {
               return AttributesOf(link) == INVALID_FILE_ATTRIBUTES;
           });
}

bool MakeJunction(const fs::path& link, const fs::path& target) {
    // A mount point can be set only on an empty folder. Backup semantics are needed to open a
    // folder handle, and the reparse flag opens the link itself rather than what it leads to.
    fs::create_directory(link);
    {
        HANDLE point =
            ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (point == INVALID_HANDLE_VALUE) {
            return false;
        }
        const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
        struct {
            DWORD tag;
            WORD length;
            WORD reserved;
            WORD substituteOffset, substituteLength, printOffset, printLength;
            WCHAR names[1024];
        } data{};
        data.tag = IO_REPARSE_TAG_MOUNT_POINT;
        data.substituteLength = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
        data.printOffset = static_cast<WORD>(data.substituteLength + sizeof(WCHAR));
        std::copy(substitute.begin(), substitute.end(), data.names);
        data.length = static_cast<WORD>(8 + data.printOffset + sizeof(WCHAR));
        DWORD returned = 0;
        const BOOL made = ::DeviceIoControl(point, FSCTL_SET_REPARSE_POINT, &data, 8 + data.length,
                                            nullptr, 0, &returned, nullptr);
        ::CloseHandle(point);
        if (made != 0) {
            return true;
        }
    }
    if (!UnderWine()) {
        return false;
    }
    // Removes the empty folder made above so that ln can create the link under that name.
    fs::remove(link);
    const std::wstring from = UnixNameOf(target);
    const std::wstring at = UnixNameOf(link);
    if (from.empty() || at.empty()) {
        return false;
    }
    return RunUnix(L"Z:\\bin\\ln -s \"" + from + L"\" \"" + at + L"\"", [&] {
        const DWORD attributes = AttributesOf(link);
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    });
}

bool MakeFileLink(const fs::path& link, const fs::path& target) {
    // The target is stored relative to the link's folder: link C:\s\a\l to target C:\s\b\f stores
    // ..\b\f.
    const fs::path relative = fs::absolute(target).lexically_relative(link.parent_path());
    // The attributes are checked as well because under Wine the call can succeed with a link that
    // nothing is found behind.
    if (::CreateSymbolicLinkW(link.c_str(), relative.c_str(),
                              SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
        AttributesOf(link) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (!UnderWine()) {
        return false;
    }
    ::DeleteFileW(link.c_str());
    const std::wstring from = UnixNameOf(target);
    const std::wstring at = UnixNameOf(link);
    if (from.empty() || at.empty()) {
        return false;
    }
    return RunUnix(L"Z:\\bin\\ln -s \"" + from + L"\" \"" + at + L"\"",
                   [&] { return AttributesOf(link) != INVALID_FILE_ATTRIBUTES; });
}

} // namespace velmoria::testing
