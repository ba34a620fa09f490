/*
 * Helpers shared by the benchmark programs: a bare read-and-count of a file to time against, a
 * whole-file writer, and environment setup for offscreen widgets with their own config folder. It
 * also provides a console reporter that records each benchmark's real time by name, to be looked
 * up later with Time.
 */
#include "bench/BenchSupport.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoria::bench {

std::optional<std::size_t> ReadAndCountLines(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // A failure to open or stat gives nothing; a descriptor that did open is closed first.
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return std::nullopt;
    }
    const auto length = static_cast<std::size_t>(info.st_size);
    // The storage of st_size bytes is left uninitialized. The loop stops at end of file or on an
    // error, and only the bytes actually read are counted.
    auto data = std::make_unique_for_overwrite<char[]>(length);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = read(fd, data.get() + got, length - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    std::size_t breaks = 0;
    const char* end = data.get() + got;
    // memchr jumps from one LF to the next, so "a\nb\n" counts 2, "a\nb" counts 1 and an empty
    // file 0.
    for (const char* p = data.get();
         (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) {
        ++breaks;
    }
    return breaks;
}

void TimeReadAndCountLines(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        const std::optional<std::size_t> lines = ReadAndCountLines(path);
        if (!lines) {
            state.SkipWithError("cannot open the save");
            return;
        }
        benchmark::DoNotOptimize(*lines);
    }
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream is tested after close, so a failure while flushing on close also gives false.
    return static_cast<bool>(out);
}

void PreferOffscreenWidgets() {
    // Only an unset or empty variable is replaced, so a platform chosen by the caller still wins.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr || *std::getenv("QT_QPA_PLATFORM") == '\0') {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The window remembers its Open folder in the user's config; a
    // benchmark's windows must not change the player's.
    static const std::string config = std::filesystem::temp_directory_path() /
                                      ("velmoria-bench-config-" + std::to_string(::getuid()));
    // The folder name carries the user id and is computed once; overwriting XDG_CONFIG_HOME sends
    // the window's settings there.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

void RunBenchmarks(int& argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    // Initialize removes the library's own flags from argc and argv before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

void TimeReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) {
            continue;
        }
        const std::string name =
            key_ == Key::RunName ? run.run_name.str() : run.run_name.function_name;
        if (run.run_type == Run::RT_Iteration) {
            // emplace keeps the first single run stored under a name, while a median always
            // overwrites, so with repetitions the median is what Time returns.
            times_.emplace(name, run.GetAdjustedRealTime());
        } else if (run.aggregate_name == "median") {
            times_[name] = run.GetAdjustedRealTime();
        }
    }
    // Errored runs are left out of times_ but are still printed by the base reporter.
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> TimeReporter::Time(const std::string& name) const {
    const auto found = times_.find(name);
    if (found == times_.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace velmoria::bench
