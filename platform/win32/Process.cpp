#include "platform/Process.h"

#include "platform/SystemError.h"
#include "platform/win32/Native.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace velmoria::platform {

std::int64_t ThisProcessId() {
    return static_cast<std::int64_t>(::GetCurrentProcessId());
}

ProcessUsers ThisProcessUsers() {
    return {};
}

// Saves are bytes: a "\n" written must stay one byte, and a 0x1A read must
// not end the input.
void UseBinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

namespace {

HANDLE StandardHandle(StandardStream stream) {
    const DWORD which = stream == StandardStream::Error   ? STD_ERROR_HANDLE
                        : stream == StandardStream::Input ? STD_INPUT_HANDLE
                                                          : STD_OUTPUT_HANDLE;
    HANDLE handle = ::GetStdHandle(which);
    if (handle == INVALID_HANDLE_VALUE) {
        throw LastSystemError();
    }
    if (handle == nullptr) {
        throw SystemError(ERROR_INVALID_HANDLE); // a program started without the stream
    }
    return handle;
}

} // namespace

// Straight to the handle, past the C library's text mode and buffer; what
// the C library still buffers for the stream is written first.
void WriteAll(StandardStream stream, std::string_view bytes) {
    std::fflush(stream == StandardStream::Error ? stderr : stdout);
    HANDLE handle = StandardHandle(stream);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD wrote = 0;
        win32::Check(::WriteFile(handle, bytes.data() + done, size, &wrote, nullptr) != 0);
        if (wrote == 0) {
            // A pipe or console that takes nothing and gives no error.
            throw SystemError(ERROR_WRITE_FAULT);
        }
        done += wrote;
    }
}

bool IsConsole(StandardStream stream) {
    DWORD mode = 0;
    HANDLE handle = ::GetStdHandle(stream == StandardStream::Error   ? STD_ERROR_HANDLE
                                   : stream == StandardStream::Input ? STD_INPUT_HANDLE
                                                                     : STD_OUTPUT_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetConsoleMode(handle, &mode) != 0;
}

void WriteConsoleText(StandardStream stream, std::u16string_view text) {
    std::fflush(stream == StandardStream::Error ? stderr : stdout);
    HANDLE handle = StandardHandle(stream);
    std::size_t done = 0;
    while (done < text.size()) {
        // The console takes a bounded piece at a time.
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
        DWORD wrote = 0;
        win32::Check(::WriteConsoleW(handle, text.data() + done, size, &wrote, nullptr) != 0);
        if (wrote == 0) {
            throw SystemError(ERROR_WRITE_FAULT);
        }
        done += wrote;
    }
}

std::size_t ReadStandardInput(void* into, std::size_t size) {
    HANDLE handle = StandardHandle(StandardStream::Input);
    DWORD got = 0;
    if (::ReadFile(handle, into, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got,
                   nullptr) == 0) {
        // The writer closed its end of the pipe: the input's end.
        if (::GetLastError() == ERROR_BROKEN_PIPE) {
            return 0;
        }
        throw LastSystemError();
    }
    return got;
}

// A file redirected with "<" is a disk file; a pipe, a console or a
// device has no size to read it by.
std::optional<std::uint64_t> StandardInputFileSize() {
    HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    LARGE_INTEGER size{};
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        ::GetFileType(handle) != FILE_TYPE_DISK || ::GetFileSizeEx(handle, &size) == 0 ||
        size.QuadPart < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

} // namespace velmoria::platform
