/*
 * Turns a Windows error code into the text and the kind that a SystemError carries.
 * SystemErrorText first asks the system's message table in the user's language and then in US
 * English, trims the ending the system puts on its messages, and only then uses this program's own
 * wording or an "Unknown error" line. KindOf sorts codes into the ErrorKind groups that callers
 * branch on. The constructor that takes a code fills both the kind and the text from that one
 * code, and LastSystemError and MissingNameError build on it.
 */
#include "platform/SystemError.h"

#include "platform/win32/Native.h"

namespace velmoria::platform {

namespace {

// With ALLOCATE_BUFFER the system allocates the buffer and stores its address through &text, hence
// the cast. It returns the length without the terminator, and zero when there is no text for that
// code in that language. The empty result tells the caller to try its next source.
std::wstring FormattedText(DWORD code, DWORD language) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // The length excludes the null, so the wstring holds exactly the message.
    std::wstring found = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    ::LocalFree(text);
    return found;
}

// Codes this program raises itself for what it refuses (a device, a
// folder, a link where a file is needed), which not every system's message
// table holds (Wine's has none for some): said in words all the same.
const char* OwnText(std::int64_t code) {
    switch (code) {
    case ERROR_BAD_FILE_TYPE:
        return "Not a regular file (a device, a pipe or a console)";
    case ERROR_DIRECTORY_NOT_SUPPORTED:
        return "Is a folder, not a file";
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_STOPPED_ON_SYMLINK:
        return "A symbolic link or junction, which is not followed here";
    case ERROR_DIRECTORY:
        return "Not a folder";
    case ERROR_INVALID_NAME:
        return "The file name, folder name or volume label syntax is incorrect";
    case ERROR_NO_UNICODE_TRANSLATION:
        return "The name holds no valid Unicode";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid";
    case ERROR_WRITE_FAULT:
        return "The device cannot be written to";
    default:
        return nullptr;
    }
}

} // namespace

std::string SystemErrorText(std::int64_t code) {
    // The user's language, else the system's own English where the user's
    // has no text for the code.
    std::wstring found = FormattedText(static_cast<DWORD>(code), 0);
    // Language 0 lets the system choose from its own order of languages. The explicit US English
    // lookup covers a user language that has no text for the code.
    if (found.empty()) {
        found =
            FormattedText(static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    }
    // The system's texts end in ".\r\n"; the caller puts them into its own line.
    while (!found.empty() && (found.back() == L'\n' || found.back() == L'\r' ||
                              found.back() == L' ' || found.back() == L'.')) {
        // Example: L"Access is denied.\r\n" loses its three last characters and becomes "Access is
        // denied". Several trailing periods or spaces are all removed.
        found.pop_back();
    }
    if (!found.empty()) {
        return win32::Utf8(found);
    }
    // Reached only when both lookups gave nothing, so the system's wording wins wherever it has
    // one.
    if (const char* own = OwnText(code)) {
        return own;
    }
    // For example, a code 12345 with no text anywhere gives "Unknown error 12345".
    return "Unknown error " + std::to_string(code);
}

// Codes not listed are Other. The link codes here share one kind, just as they share one text in
// OwnText.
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

// The kind and the text are both derived from the same code, so they cannot disagree.
SystemError::SystemError(std::int64_t code)
    : SystemError(code, KindOf(code), SystemErrorText(code)) {}

SystemError MissingNameError() {
    // A missing name is reported as file-not-found, so KindOf files it under NotFound.
    return SystemError(ERROR_FILE_NOT_FOUND);
}

SystemError LastSystemError() {
    // GetLastError is read at once, before any other call on this thread can overwrite it. The
    // DWORD widens to a non-negative int64.
    return SystemError(static_cast<std::int64_t>(::GetLastError()));
}

} // namespace velmoria::platform
