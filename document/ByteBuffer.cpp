/*
 * Owns, maps or borrows a byte range. AllocateLarge and FreeLarge choose between the heap and
 * platform page mapping by size, and ByteBuffer uses them for the bytes it owns, keeping a NUL
 * after the last one. A buffer from MapFile holds a read-only file mapping in mapped_, and one
 * from View only points at bytes flagged by borrowed_. Release undoes whichever of the three the
 * buffer holds, and the destructor and move assignment both go through it.
 */
#include "document/ByteBuffer.h"

#include "platform/Memory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace velmoria {
namespace {

// Below this a block comes from the ordinary heap.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

} // namespace

// A zero request still takes one heap byte, so a non-null block comes back; from kMapFrom (1 MiB)
// up, the pages are mapped instead.
void* AllocateLarge(std::size_t bytes) {
    if (bytes < kMapFrom) {
        void* block = std::malloc(bytes == 0 ? 1 : bytes);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return block;
    }
    return platform::MapPages(bytes);
}

// The caller must pass the size it allocated with, since that size alone picks the branch: a heap
// block handed here with bytes at or above kMapFrom would go to UnmapPages.
void FreeLarge(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (bytes < kMapFrom) {
        std::free(block);
        return;
    }
    platform::UnmapPages(block, bytes);
}

ByteBuffer::ByteBuffer(std::size_t size) {
    if (size == 0) {
        return;
    }
    // One byte more is taken for the NUL, and capacity_ records that count for FreeLarge. For size
    // 1048575 the request reaches 1048576, so it is mapped rather than taken from malloc. Size
    // zero allocates nothing, and data() falls back to empty_.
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

ByteBuffer ByteBuffer::MapFile(const platform::File& file, std::size_t size, std::size_t offset) {
    ByteBuffer buffer;
    // size bytes are mapped from the file's start, and data_ points offset bytes into them. When
    // offset is at or past size, the buffer stays empty and nothing is mapped.
    if (size > offset) {
        buffer.mapped_ = platform::MapFileForReading(file, size);
        buffer.mappedSize_ = size;
        buffer.data_ = const_cast<char*>(buffer.mapped_) + offset;
        buffer.size_ = size - offset;
    }
    return buffer;
}

ByteBuffer ByteBuffer::View(std::string_view bytes) {
    ByteBuffer buffer;
    if (!bytes.empty()) {
        buffer.data_ = const_cast<char*>(bytes.data());
        buffer.size_ = bytes.size();
        // The flag makes Release drop the pointer without freeing it.
        buffer.borrowed_ = true;
    }
    return buffer;
}

ByteBuffer::~ByteBuffer() {
    Release();
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), mapped_(std::exchange(other.mapped_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)),
      borrowed_(std::exchange(other.borrowed_, false)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    // Without the self-check, Release would free the bytes before they are taken back from other.
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, nullptr);
        mappedSize_ = std::exchange(other.mappedSize_, 0);
        borrowed_ = std::exchange(other.borrowed_, false);
    }
    return *this;
}

void ByteBuffer::Shrink(std::size_t size) {
    if (size < size_) {
        size_ = size;
        // Only owned memory gets the new NUL; mapped and viewed bytes are not to be written.
        // capacity_ is left as it is, so FreeLarge still gets the allocated size.
        if (mapped_ == nullptr && !borrowed_) {
            data_[size_] = '\0';
        }
    }
}

void ByteBuffer::Release() {
    if (borrowed_) {
        data_ = nullptr;
        size_ = 0;
        borrowed_ = false;
        return;
    }
    // data_ lies inside the mapping, so it is cleared after unmapping; FreeLarge below then gets
    // null and returns at once.
    if (mapped_ != nullptr) {
        platform::UnmapFile(mapped_, mappedSize_);
        mapped_ = nullptr;
        mappedSize_ = 0;
        data_ = nullptr;
    }
    FreeLarge(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

} // namespace velmoria
