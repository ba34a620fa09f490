// Reading a save's first lines with the Windows API.

#include "games/SaveSummary.h"

#include <algorithm>
#include <array>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velmoria::games {
namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// Up to size bytes; fewer only at the end of the file. -1 on an error.
long long ReadFully(HANDLE handle, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 20));
        if (::ReadFile(handle, into + got, want, &n, nullptr) == 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return static_cast<long long>(got);
}

// FILETIME counts 100 ns from 1601; the system clock's epoch is 1970.
std::chrono::system_clock::time_point FromFileTime(const FILETIME& time) {
    constexpr long long kUnixEpochIn100ns = 116444736000000000LL;
    const long long ticks =
        static_cast<long long>((ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime) -
        kUnixEpochIn100ns;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<long long, std::ratio<1, 10000000>>(ticks)));
}

} // namespace

std::optional<SaveSummary> ReadSaveSummary(const std::filesystem::path& file) {
    // Shared for writing and deleting: a list of saves never stands in the
    // way of the game writing its next one.
    const Handle handle(::CreateFileW(file.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle.Get() == INVALID_HANDLE_VALUE || ::GetFileType(handle.Get()) != FILE_TYPE_DISK ||
        ::GetFileInformationByHandle(handle.Get(), &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    const std::uintmax_t size = (std::uintmax_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size < 8 || size > kLargestListedSave) {
        return std::nullopt;
    }
    std::array<char, 1 << 16> buffer;
    if (ReadFully(handle.Get(), buffer.data(), 8) != 8) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        if (buffer[i] != 0) {
            return std::nullopt;
        }
    }
    SaveHeaderScanner scanner;
    for (;;) {
        const long long n = ReadFully(handle.Get(), buffer.data(), buffer.size());
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0 || !scanner.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            break;
        }
    }
    scanner.Finish();
    if (!scanner.Complete()) {
        return std::nullopt;
    }
    return SaveSummary{scanner.SaveName(), scanner.LevelCode(), FromFileTime(info.ftLastWriteTime)};
}

} // namespace velmoria::games
