#include "platform/SystemError.h"

#include "platform/win32/Native.h"

namespace velmoria::platform {

std::string SystemErrorText(std::int64_t code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring found = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    ::LocalFree(text);
    // The system's texts end in ".\r\n"; the caller puts them into its own line.
    while (!found.empty() && (found.back() == L'\n' || found.back() == L'\r' ||
                              found.back() == L' ' || found.back() == L'.')) {
        found.pop_back();
    }
    if (found.empty()) {
        return "Unknown error " + std::to_string(code);
    }
    return win32::Utf8(found);
}

ErrorKind KindOf(std::int64_t code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ErrorKind::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return ErrorKind::Exists;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
        return ErrorKind::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
    case ERROR_FILE_TOO_LARGE:
        return ErrorKind::NoSpace;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return ErrorKind::InUse;
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_STOPPED_ON_SYMLINK:
    case ERROR_REPARSE_POINT_ENCOUNTERED:
        return ErrorKind::Link;
    case ERROR_DIRECTORY:
        return ErrorKind::NotFolder;
    case ERROR_BAD_FILE_TYPE:
    case ERROR_DIRECTORY_NOT_SUPPORTED:
        return ErrorKind::NotRegular;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED:
        return ErrorKind::Unsupported;
    case ERROR_NOT_SAME_DEVICE:
        return ErrorKind::CrossDevice;
    default:
        return ErrorKind::Other;
    }
}

SystemError::SystemError(std::int64_t code)
    : SystemError(code, KindOf(code), SystemErrorText(code)) {}

SystemError MissingNameError() {
    return SystemError(ERROR_FILE_NOT_FOUND);
}

SystemError LastSystemError() {
    return SystemError(static_cast<std::int64_t>(::GetLastError()));
}

} // namespace velmoria::platform
