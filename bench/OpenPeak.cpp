// Opens one save and reports how much memory the process needed for it.
// Run it as its own process: a benchmark that has held other saves would
// report its own peak instead.
//
// Prints one line: file_bytes=N entries=N before_kib=N peak_kib=N maxrss_kib=N
// open_us=N (before_kib: resident size just before the open; open_us: the
// open's own time, on memory the process never touched before).

#include "document/SaveDocument.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

// The high-water mark of this process's resident size; unlike ru_maxrss it
// starts afresh at exec, so the parent's size never shows in it.
long StatusKib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t keyLength = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength &&
            line[keyLength] == ':') {
            return std::stol(line.substr(keyLength + 1));
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SAVE\n", argv[0]);
        return 2;
    }
    const std::filesystem::path path(argv[1]);
    const long before = StatusKib("VmRSS");
    velmoria::SaveDocument document;
    const auto start = std::chrono::steady_clock::now();
    try {
        if (document.Open(path) != velmoria::OpenResult::Accepted) {
            std::fprintf(stderr, "%s: %.*s\n", argv[1],
                         static_cast<int>(velmoria::kRefusedMessage.size()),
                         velmoria::kRefusedMessage.data());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const auto openUs = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "file_bytes=%lld entries=%zu before_kib=%ld peak_kib=%ld maxrss_kib=%ld open_us=%lld\n",
        static_cast<long long>(std::filesystem::file_size(path)), document.Tree().Count(), before,
        StatusKib("VmHWM"), usage.ru_maxrss, static_cast<long long>(openUs));
    return 0;
}
