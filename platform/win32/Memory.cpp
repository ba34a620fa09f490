#include "platform/Memory.h"

#include "platform/win32/Native.h"

#include <cstdint>
#include <limits>
#include <new>

namespace velmoria::platform {

// Windows gives large pages only to processes holding SeLockMemoryPrivilege,
// which an editor should not ask for; its normal pages come from
// VirtualAlloc at 64 KiB boundaries, so the block is rounded and aligned as
// MapPages promises by reserving one large page more.
namespace {

std::size_t MappedSize(std::size_t bytes) {
    return (bytes + kLargePageSize - 1) & ~(kLargePageSize - 1);
}

// A block is about to be filled, most often by one ReadFile of a whole
// save. Under Wine a read into pages never touched costs about twice what
// touching them first and then reading does (scripts/probe-wine: 30 MB, some
// 25 ms against 17); on Windows the same faults are taken either way. The
// system zeroes each page once, when first touched; the stores here are
// zeros, so the block reads as before.
void TouchPages(char* block, std::size_t bytes) {
    constexpr std::size_t kPage = 4096;
    for (std::size_t at = 0; at < bytes; at += kPage) {
        block[at] = 0;
    }
}

} // namespace

void* MapPages(std::size_t bytes) {
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() - 2 * kLargePageSize) {
        throw std::bad_alloc();
    }
    const std::size_t size = MappedSize(bytes);
    // Only whole reservations can be given back: find an aligned start in a
    // larger one, let it go, and take exactly the aligned range. Another
    // thread may take the range meanwhile; then look again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        void* probe = ::VirtualAlloc(nullptr, size + kLargePageSize, MEM_RESERVE, PAGE_NOACCESS);
        if (probe == nullptr) {
            throw std::bad_alloc();
        }
        const auto start = reinterpret_cast<std::uintptr_t>(probe);
        const std::uintptr_t aligned =
            (start + kLargePageSize - 1) & ~(std::uintptr_t{kLargePageSize} - 1);
        ::VirtualFree(probe, 0, MEM_RELEASE);
        if (void* block = ::VirtualAlloc(reinterpret_cast<void*>(aligned), size,
                                         MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)) {
            TouchPages(static_cast<char*>(block), bytes);
            return block;
        }
    }
    throw std::bad_alloc();
}

void UnmapPages(void* block, std::size_t) noexcept {
    if (block != nullptr) {
        ::VirtualFree(block, 0, MEM_RELEASE);
    }
}

const char* MapFileForReading(const File& file, std::size_t bytes) {
    const auto handle = reinterpret_cast<HANDLE>(file.NativeHandle());
    const auto size = static_cast<std::uint64_t>(bytes);
    HANDLE mapping =
        ::CreateFileMappingW(handle, nullptr, PAGE_READONLY, static_cast<DWORD>(size >> 32),
                             static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr);
    if (mapping == nullptr) {
        throw LastSystemError();
    }
    // The view keeps the mapping alive, and while it lasts no program can
    // shorten the file under it.
    void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, bytes);
    const DWORD error = ::GetLastError();
    ::CloseHandle(mapping);
    if (view == nullptr) {
        throw SystemError(static_cast<std::int64_t>(error));
    }
    return static_cast<const char*>(view);
}

void UnmapFile(const char* mapped, std::size_t) noexcept {
    if (mapped != nullptr) {
        ::UnmapViewOfFile(mapped);
    }
}

bool MappedFileWasCut() noexcept {
    return false;
}

} // namespace velmoria::platform
