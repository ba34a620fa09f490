#include "platform/PathIdentity.h"

#include "platform/win32/Native.h"

#include <string>

namespace velmoria::platform {
using win32::ScopedHandle;
namespace {

// Opened for its attributes alone, sharing everything, so that a file
// another program holds open is still looked at, and a folder as well as a
// file (backup semantics). Links and junctions are followed.
ScopedHandle OpenForAttributes(const std::filesystem::path& path) {
    HANDLE handle = ::CreateFileW(win32::Native(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return ScopedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

} // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    const ScopedHandle handle = OpenForAttributes(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || ::GetFileInformationByHandle(handle.get(), &info) == 0) {
        return std::nullopt;
    }
    return win32::IdentityOf(handle.get(), info);
}

bool SameName(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    return ::CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                  static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

} // namespace velmoria::platform
