#include "platform/KnownFolders.h"

#include "platform/SystemError.h"
#include "platform/win32/Native.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <knownfolders.h>
#include <shlobj.h>
#include <string>

namespace velmoria::platform {
namespace {

// shell32, and with it user32, gdi32 and more, is loaded when a known folder
// is first asked for, not at every start: most commands never ask, and the
// start of those libraries costs a run of the tool some 20 ms under Wine.
// From the system folder only, never from the program's or the current one.
struct ShellCalls {
    using GetPath = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
    using Free = void(WINAPI*)(LPVOID);
    GetPath getPath = nullptr;
    Free free = nullptr;
};

template <class F> F Entry(const wchar_t* library, const char* name) {
    HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        return nullptr;
    }
    // Through void (*)(), which GCC lets stand for any function type.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

const ShellCalls& Shell() {
    static const ShellCalls calls = [] {
        ShellCalls found;
        found.getPath = Entry<ShellCalls::GetPath>(L"shell32.dll", "SHGetKnownFolderPath");
        found.free = Entry<ShellCalls::Free>(L"ole32.dll", "CoTaskMemFree");
        return found;
    }();
    return calls;
}

std::filesystem::path Known(const KNOWNFOLDERID& id) {
    const ShellCalls& shell = Shell();
    if (shell.getPath == nullptr || shell.free == nullptr) {
        throw SystemError(ERROR_PROC_NOT_FOUND);
    }
    wchar_t* found = nullptr;
    const HRESULT result = shell.getPath(id, KF_FLAG_DONT_VERIFY, nullptr, &found);
    if (FAILED(result) || found == nullptr) {
        shell.free(found);
        // An HRESULT of the Win32 facility carries the system's error number.
        const std::int64_t code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                                             : ERROR_PATH_NOT_FOUND;
        throw SystemError(code);
    }
    std::filesystem::path path(found);
    shell.free(found);
    return path;
}

} // namespace

std::optional<std::filesystem::path> RegistryPath(RegistryRoot root, const wchar_t* key,
                                                  const wchar_t* value) {
    const HKEY top = root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    // The views by KEY_WOW64_*, which Windows 8 has (RegGetValueW's own
    // view flags came with Windows 10).
    for (const REGSAM view : {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
        HKEY opened = nullptr;
        if (::RegOpenKeyExW(top, key, 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) {
            continue;
        }
        // REG_SZ, which takes a REG_EXPAND_SZ expanded too (asking for that
        // type itself needs RRF_NOEXPAND).
        const DWORD flags = RRF_RT_REG_SZ;
        std::wstring text;
        DWORD bytes = 0;
        LSTATUS status = ::RegGetValueW(opened, nullptr, value, flags, nullptr, nullptr, &bytes);
        // The value may grow between the two calls; asked again then.
        for (int tries = 0; status == ERROR_SUCCESS && bytes >= sizeof(wchar_t) && tries < 3;
             ++tries) {
            text.assign(bytes / sizeof(wchar_t), L'\0');
            status = ::RegGetValueW(opened, nullptr, value, flags, nullptr, text.data(), &bytes);
            if (status != ERROR_MORE_DATA) {
                break;
            }
            status = ERROR_SUCCESS;
        }
        ::RegCloseKey(opened);
        if (status == ERROR_SUCCESS) {
            text.resize(std::wcslen(text.c_str()));
            if (!text.empty()) {
                return std::filesystem::path(text);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> PathFromEnvironment(const char* name) {
    const wchar_t* value = ::_wgetenv(win32::Wide(name).c_str());
    if (value == nullptr || *value == L'\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

// The profile folder the system names, not HOME: on Windows HOME is set, if
// at all, by POSIX-like shells, each to a folder of its own.
std::filesystem::path HomeFolder() {
    return Known(FOLDERID_Profile);
}

// The local, not the roaming, application data: backups are many and large,
// and belong to this machine's saves.
std::filesystem::path UserDataFolder() {
    return Known(FOLDERID_LocalAppData);
}

// Where Qt's GenericConfigLocation is on Windows too.
std::filesystem::path UserConfigFolder() {
    return Known(FOLDERID_LocalAppData);
}

std::vector<std::filesystem::path> ProgramsFolders() {
    std::vector<std::filesystem::path> folders;
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
        try {
            std::filesystem::path folder = Known(*id);
            if (!folder.empty() &&
                std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                folders.push_back(std::move(folder));
            }
        } catch (const SystemError&) {
            // A system without that folder (Program Files (x86) on 32 bits).
        }
    }
    return folders;
}

std::filesystem::path ProgramFile() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            throw LastSystemError();
        }
        // A cut name comes back as long as the buffer.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

std::filesystem::path ProgramFolder() {
    return ProgramFile().parent_path();
}

} // namespace velmoria::platform
