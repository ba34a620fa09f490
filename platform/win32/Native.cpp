#include "platform/win32/Native.h"

#include <cstring>
#include <vector>

namespace velmoria::platform::win32 {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) {
        // A name that is no UTF-8 names no file this system can hold.
        throw SystemError(ERROR_NO_UNICODE_TRANSLATION);
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool IsDigitOfDevice(wchar_t c) {
    return (c >= L'1' && c <= L'9') || c == L'\u00B9' || c == L'\u00B2' || c == L'\u00B3';
}

// As the system tells a device from a file: by the name before its first
// dot (or a stream's colon), blanks at its end left out, in any case.
bool IsDeviceName(std::wstring_view name) {
    std::wstring_view base = name.substr(0, name.find_first_of(L".:"));
    while (!base.empty() && base.back() == L' ') {
        base.remove_suffix(1);
    }
    std::wstring upper(base);
    for (wchar_t& c : upper) {
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        }
    }
    if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" ||
        upper == L"CONIN$" || upper == L"CONOUT$") {
        return true;
    }
    return upper.size() == 4 && (upper.rfind(L"COM", 0) == 0 || upper.rfind(L"LPT", 0) == 0) &&
           IsDigitOfDevice(upper[3]);
}

SystemError NameRefusal(std::wstring_view name, ErrorKind kind, const char* why) {
    return SystemError(ERROR_INVALID_NAME, kind, "\"" + Utf8(name) + "\" " + why);
}

} // namespace

void CheckKeptName(std::wstring_view name) {
    if (name.empty() || name == L"." || name == L"..") {
        return;
    }
    if (IsDeviceName(name)) {
        // What it leads to is a device, not a file.
        throw NameRefusal(name, ErrorKind::NotRegular, "is a device name on Windows");
    }
    if (name.back() == L'.' || name.back() == L' ') {
        throw NameRefusal(name, ErrorKind::Other,
                          "ends in a dot or a space, which Windows leaves out of a name");
    }
}

void CheckKeptPath(std::wstring_view path) {
    const bool separatorFirst = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    if (separatorFirst && path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') &&
        IsSeparator(path[3])) {
        return;
    }
    // A UNC path's server and share are the network's names, not files.
    std::size_t skipped = separatorFirst ? 2 : 0;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = at;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        std::wstring_view name = path.substr(at, end - at);
        // A drive, "C:" or the "C:" of "C:name".
        if (at == 0 && name.size() >= 2 && name[1] == L':' &&
            ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z'))) {
            name.remove_prefix(2);
        }
        if (!name.empty()) {
            if (skipped > 0) {
                --skipped;
            } else {
                CheckKeptName(name);
            }
        }
        at = end + 1;
    }
}

std::wstring Native(const std::filesystem::path& path) {
    CheckKeptPath(path.native());
    std::wstring name = path.native();
    for (wchar_t& c : name) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // CreateDirectoryW's limit is the lowest: MAX_PATH less room for an 8.3 name.
    constexpr std::size_t kShortest = MAX_PATH - 12;
    if (name.size() < kShortest || name.rfind(L"\\\\?\\", 0) == 0 ||
        name.rfind(L"\\\\.\\", 0) == 0) {
        return name;
    }
    const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return name;
    }
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

SystemError Refusal(DWORD code, ErrorKind kind) {
    return SystemError(code, kind, SystemErrorText(code));
}

bool IsNameSurrogate(DWORD attributes, DWORD tag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return false;
    }
    // Wine shows a Unix symbolic link as a reparse point without a tag.
    return tag == 0 || IsReparseTagNameSurrogate(tag);
}

FileTime FileTimeOf(const FILETIME& time) {
    constexpr std::uint64_t kTicksPerSecond = 10000000;
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return {static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970,
            static_cast<std::uint32_t>(ticks % kTicksPerSecond * 100)};
}

FileStatus StatusOf(HANDLE handle) {
    FileStatus status;
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_CHAR:
        status.kind = FileKind::Device;
        return status;
    case FILE_TYPE_PIPE:
        status.kind = FileKind::Fifo;
        return status;
    default:
        if (::GetLastError() != NO_ERROR) {
            throw LastSystemError();
        }
        status.kind = FileKind::Other;
        return status;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    Check(::GetFileInformationByHandle(handle, &info) != 0);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag);
    }
    if (IsNameSurrogate(info.dwFileAttributes, tag.ReparseTag)) {
        status.kind = FileKind::Link;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        status.kind = FileKind::Folder;
    } else {
        status.kind = FileKind::Regular;
    }
    status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    status.links = info.nNumberOfLinks;
    status.modified = FileTimeOf(info.ftLastWriteTime);
    // ReFS's file ids are 128 bits; where the file system has only the
    // 64-bit index, that is what both calls give. The volume is always the
    // 32-bit serial, which Wine gives the same for every handle of a file.
    FILE_ID_INFO id{};
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        static_assert(sizeof id.FileId.Identifier == 16);
        std::memcpy(&low, id.FileId.Identifier, 8);
        std::memcpy(&high, id.FileId.Identifier + 8, 8);
        status.id = {info.dwVolumeSerialNumber, low, high};
    } else {
        status.id = {info.dwVolumeSerialNumber,
                     (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
    }
    status.ownedByUser = OwnedByUser(handle);
    return status;
}

} // namespace velmoria::platform::win32
