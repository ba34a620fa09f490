#include "platform/PathIdentity.h"

#include "platform/win32/Native.h"

#include <cstdint>
#include <cstring>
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

// FileIdInfo alone, volume serial and id from the one call: the volume's
// serial that GetFileInformationByHandle also looks up costs Wine a call to
// its mount manager, some milliseconds for every folder. Where the file
// system answers no FileIdInfo, the index GetFileInformationByHandle gives;
// any two handles on one volume take the same of the two ways.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    const ScopedHandle handle = OpenForAttributes(path);
    if (!handle) {
        return std::nullopt;
    }
    FILE_ID_INFO id{};
    if (::GetFileInformationByHandleEx(handle.get(), FileIdInfo, &id, sizeof id) != 0) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        static_assert(sizeof id.FileId.Identifier == 16);
        std::memcpy(&low, id.FileId.Identifier, 8);
        std::memcpy(&high, id.FileId.Identifier + 8, 8);
        return FileIdentity{id.VolumeSerialNumber, low, high};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle.get(), &info) == 0) {
        return std::nullopt;
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
}

std::optional<bool> IsReparsePoint(const std::filesystem::path& path) {
    std::wstring native;
    try {
        native = win32::Native(path);
    } catch (const SystemError&) {
        return std::nullopt; // a device's name, which is no file to list
    }
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool SameName(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    return ::CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                  static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

} // namespace velmoria::platform
