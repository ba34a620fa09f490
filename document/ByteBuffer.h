#pragma once
// Memory for a whole save: handed out without being zeroed first (it is
// read into at once), and, when large, in transparent huge pages where the
// kernel offers them. A fresh process pays for every page it touches, and a
// save of millions of entries touches thousands of small ones.

#include "platform/File.h"

#include <cstddef>
#include <limits>
#include <new>
#include <string_view>

namespace velmoria {

// At least bytes of memory with unspecified contents; large blocks are
// mapped on their own, advised into huge pages, and given back when freed.
// Throws std::bad_alloc.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block, std::size_t bytes) noexcept;

// A std::allocator for the big arrays of an open save (the node array).
template <class T> struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U> LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(AllocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
    template <class U> bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};

// Bytes with a NUL kept after the last one, so C string scans stop there.
class ByteBuffer {
public:
    ByteBuffer() = default;
    // size bytes of unspecified contents.
    explicit ByteBuffer(std::size_t size);
    ByteBuffer(std::string_view bytes);
    // The bytes of an open file from offset to size, mapped read-only (see
    // platform::MapFileForReading): not to be written, and no C string.
    // Throws platform::SystemError.
    static ByteBuffer MapFile(const platform::File& file, std::size_t size, std::size_t offset);
    // The bytes viewed, not copied nor owned: they must outlive the buffer,
    // which is neither to be written nor a C string.
    static ByteBuffer View(std::string_view bytes);
    ~ByteBuffer();
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    char* data() { return data_ != nullptr ? data_ : empty_; }
    const char* data() const { return data_ != nullptr ? data_ : empty_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // A C string: the bytes, then NUL (not for a mapped file).
    const char* c_str() const { return data(); }
    char operator[](std::size_t i) const { return data()[i]; }
    operator std::string_view() const { return {data(), size_}; }

    // Keeps the first size bytes (size <= size()).
    void Shrink(std::size_t size);
    void Release();

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    const char* mapped_ = nullptr; // the mapping data_ lies in, when it is one
    std::size_t mappedSize_ = 0;
    bool borrowed_ = false;
    char empty_[1] = {'\0'};
};

} // namespace velmoria
