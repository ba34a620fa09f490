// Finding an entry near the end of a million-entry save against the least
// it takes to read that file once (into memory, lines found). Finding must
// be no slower than that read: at most 1 times it.

#include "bench/SyntheticSave.h"
#include "document/SaveDocument.h"
#include "tasks/EntryFind.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using velmoria::bench::SharedSyntheticSaves;

constexpr std::size_t kEntries = 1000000;
// Ten lines before the end; no earlier name holds it, in any case.
constexpr velmoria::NodeId kTarget = kEntries - 10;

const std::string& SavePath() {
    return SharedSyntheticSaves().SavePath(kEntries);
}

// The same least read as the document benchmark's baseline.
void BM_BaselineRead(benchmark::State& state) {
    const std::string& path = SavePath();
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            state.SkipWithError("cannot open the save");
            return;
        }
        const auto length = static_cast<std::size_t>(info.st_size);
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
        for (const char* p = data.get();
             (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) {
            ++breaks;
        }
        benchmark::DoNotOptimize(breaks);
    }
}

// The search the find box runs, from the first entry on; with values as
// well when the argument is 1.
void BM_FindNearEnd(benchmark::State& state) {
    velmoria::SaveDocument document;
    if (document.Open(QFile::decodeName(SavePath().c_str())) != velmoria::OpenResult::Accepted) {
        state.SkipWithError("the synthetic save was refused");
        return;
    }
    // Typed in another case than the save holds it.
    char typed[32];
    std::snprintf(typed, sizeof typed, "GLOBAL.VAR%07u", static_cast<unsigned>(kTarget));
    const velmoria::EntryFinder finder(typed, state.range(0) != 0);
    for (auto _ : state) {
        const velmoria::NodeId found =
            finder.Find(document.Tree(), 0, velmoria::FindDirection::Forward);
        if (found != kTarget) {
            state.SkipWithError("the search found another entry");
            return;
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_BaselineRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindNearEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints as usual and keeps each run's time (the median with repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            if (run.run_type == Run::RT_Iteration) {
                times.emplace(run.run_name.str(), run.GetAdjustedRealTime());
            } else if (run.aggregate_name == "median") {
                times[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto read = reporter.times.find("BM_BaselineRead/real_time");
    if (read == reporter.times.end() || read->second <= 0) {
        return 0; // filtered out, or failed: said above
    }
    bool met = true;
    for (const char* name : {"BM_FindNearEnd/0/real_time", "BM_FindNearEnd/1/real_time"}) {
        const auto found = reporter.times.find(name);
        if (found == reporter.times.end()) {
            continue;
        }
        const double ratio = found->second / read->second;
        std::printf("%s / baseline read, %zu entries: %.2f (target at most 1.00)\n",
                    std::strstr(name, "/1/") != nullptr ? "find in names and values"
                                                        : "find in names",
                    kEntries, ratio);
        met = met && ratio <= 1.0;
    }
    return met ? 0 : 1;
}
