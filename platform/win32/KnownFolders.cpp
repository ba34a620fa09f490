#include "platform/KnownFolders.h"

#include "platform/SystemError.h"
#include "platform/win32/Native.h"

#include <cstdlib>
#include <knownfolders.h>
#include <shlobj.h>
#include <string>

namespace velmoria::platform {
namespace {

std::filesystem::path Known(const KNOWNFOLDERID& id) {
    wchar_t* found = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &found);
    if (FAILED(result) || found == nullptr) {
        ::CoTaskMemFree(found);
        // An HRESULT of the Win32 facility carries the system's error number.
        const std::int64_t code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                                             : ERROR_PATH_NOT_FOUND;
        throw SystemError(code);
    }
    std::filesystem::path path(found);
    ::CoTaskMemFree(found);
    return path;
}

} // namespace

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
