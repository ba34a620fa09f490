#include "document/ByteBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <utility>

namespace velmoria {
namespace {

// Below this a block comes from the ordinary heap.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t MappedSize(std::size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

} // namespace

void* AllocateLarge(std::size_t bytes) {
    if (bytes < kMapFrom) {
        void* block = std::malloc(bytes == 0 ? 1 : bytes);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return block;
    }
    if (bytes > std::numeric_limits<std::size_t>::max() - 2 * kHugePage) {
        throw std::bad_alloc();
    }
    // Huge pages need an aligned start: map one page more and give back the
    // unaligned ends.
    const std::size_t size = MappedSize(bytes);
    void* raw =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start) {
        munmap(raw, aligned - start);
    }
    const std::uintptr_t tail = start + size + kHugePage - (aligned + size);
    if (tail > 0) {
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    }
    // Refused where the kernel has no huge pages; normal pages serve then.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (bytes < kMapFrom) {
        std::free(block);
        return;
    }
    munmap(block, MappedSize(bytes));
}

ByteBuffer::ByteBuffer(std::size_t size) {
    if (size == 0) {
        return;
    }
    data_ = static_cast<char*>(AllocateLarge(size + 1));
    size_ = size;
    capacity_ = size + 1;
    data_[size_] = '\0';
}

ByteBuffer::ByteBuffer(std::string_view bytes) : ByteBuffer(bytes.size()) {
    if (!bytes.empty()) {
        std::memcpy(data_, bytes.data(), bytes.size());
    }
}

ByteBuffer::~ByteBuffer() {
    Release();
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void ByteBuffer::Shrink(std::size_t size) {
    if (size < size_) {
        size_ = size;
        data_[size_] = '\0';
    }
}

void ByteBuffer::Release() {
    FreeLarge(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

} // namespace velmoria
