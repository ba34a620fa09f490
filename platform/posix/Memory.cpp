#include "platform/Memory.h"

#include "platform/File.h"
#include "platform/SystemError.h"

#include <cstdint>
#include <limits>
#include <new>
#include <sys/mman.h>

namespace velmoria::platform {
namespace {

std::size_t MappedSize(std::size_t bytes) {
    return (bytes + kLargePageSize - 1) & ~(kLargePageSize - 1);
}

} // namespace

void* MapPages(std::size_t bytes) {
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() - 2 * kLargePageSize) {
        throw std::bad_alloc();
    }
    // Huge pages need an aligned start: map one page more and give back the
    // unaligned ends.
    const std::size_t size = MappedSize(bytes);
    void* raw = ::mmap(nullptr, size + kLargePageSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned =
        (start + kLargePageSize - 1) & ~(std::uintptr_t{kLargePageSize} - 1);
    if (aligned > start) {
        ::munmap(raw, aligned - start);
    }
    const std::uintptr_t tail = start + size + kLargePageSize - (aligned + size);
    if (tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    }
    // Refused where the kernel has no huge pages; normal pages serve then.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void UnmapPages(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) {
        ::munmap(block, MappedSize(bytes));
    }
}

const char* MapFileForReading(const File& file, std::size_t bytes) {
    void* mapped =
        ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, static_cast<int>(file.NativeHandle()), 0);
    if (mapped == MAP_FAILED) {
        throw LastSystemError();
    }
    return static_cast<const char*>(mapped);
}

void UnmapFile(const char* mapped, std::size_t bytes) noexcept {
    if (mapped != nullptr) {
        ::munmap(const_cast<char*>(mapped), bytes);
    }
}

} // namespace velmoria::platform
