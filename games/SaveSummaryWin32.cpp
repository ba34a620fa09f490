// Reading a save's first lines with the Windows API.

#include "games/SaveSummary.h"
#include "games/Win32Handle.h"

#include <algorithm>

namespace velmoria::games {
namespace {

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
    if (!handle.Valid() || ::GetFileType(handle.Get()) != FILE_TYPE_DISK ||
        ::GetFileInformationByHandle(handle.Get(), &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    const std::uintmax_t size = (std::uintmax_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    std::optional<SaveSummary> summary = SummaryFromReader(size, [&](char* into, std::size_t want) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(want, 1u << 20));
        return ::ReadFile(handle.Get(), into, chunk, &n, nullptr) == 0 ? -1LL
                                                                       : static_cast<long long>(n);
    });
    if (summary) {
        summary->modified = FromFileTime(info.ftLastWriteTime);
    }
    return summary;
}

} // namespace velmoria::games
