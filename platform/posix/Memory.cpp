#include "platform/Memory.h"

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

} // namespace velmoria::platform
