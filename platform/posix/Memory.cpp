#include "platform/Memory.h"

#include "platform/File.h"
#include "platform/SystemError.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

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

namespace {

// The file mappings being read, for the SIGBUS handler: a touch past the end
// of a file another program has shortened. Plain atomics, which a handler
// may read; a run maps few files at once.
struct MappedRange {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::size_t> size{0};
};
constexpr int kMaxMappings = 16;
MappedRange g_mappings[kMaxMappings];
std::atomic<bool> g_cut{false};
struct sigaction g_previousBus {};
std::uintptr_t g_pageSize = 4096;

bool Register(const char* mapped, std::size_t bytes) {
    for (MappedRange& range : g_mappings) {
        std::uintptr_t free = 0;
        if (range.start.compare_exchange_strong(free, reinterpret_cast<std::uintptr_t>(mapped))) {
            range.size.store(bytes);
            return true;
        }
    }
    return false;
}

void Unregister(const char* mapped) {
    for (MappedRange& range : g_mappings) {
        if (range.start.load() == reinterpret_cast<std::uintptr_t>(mapped)) {
            range.size.store(0);
            range.start.store(0);
        }
    }
}

// Puts zero pages over the rest of the mapping from the page touched, so the
// touch is made again and reads zeros; any other SIGBUS is the system's.
void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t page = g_pageSize;
    for (const MappedRange& range : g_mappings) {
        const std::uintptr_t start = range.start.load();
        const std::size_t size = range.size.load();
        if (start == 0 || at < start || at >= start + size) {
            continue;
        }
        const std::uintptr_t from = at & ~(page - 1);
        const std::uintptr_t end = (start + size + page - 1) & ~(page - 1);
        if (::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            g_cut.store(true);
            return;
        }
    }
    if ((g_previousBus.sa_flags & SA_SIGINFO) != 0 && g_previousBus.sa_sigaction != nullptr) {
        g_previousBus.sa_sigaction(signal, info, context);
        return;
    }
    // The default action, on the fault made again.
    ::signal(SIGBUS, SIG_DFL);
}

void InstallBusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBus);
    });
}

} // namespace

const char* MapFileForReading(const File& file, std::size_t bytes) {
    InstallBusHandler();
    void* mapped =
        ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, static_cast<int>(file.NativeHandle()), 0);
    if (mapped == MAP_FAILED) {
        throw LastSystemError();
    }
    if (!Register(static_cast<const char*>(mapped), bytes)) {
        // Too many at once to guard: the caller reads the file instead.
        ::munmap(mapped, bytes);
        throw SystemError(ENOMEM);
    }
    return static_cast<const char*>(mapped);
}

void UnmapFile(const char* mapped, std::size_t bytes) noexcept {
    if (mapped != nullptr) {
        Unregister(mapped);
        ::munmap(const_cast<char*>(mapped), bytes);
    }
}

bool MappedFileWasCut() noexcept {
    return g_cut.load();
}

} // namespace velmoria::platform
