// Finding an entry near the end of a million-entry save against the least
// it takes to read that file once (into memory, lines found). Finding must
// be no slower than that read: at most 1 times it.

#include "bench/BenchSupport.h"
#include "bench/SyntheticSave.h"
#include "document/SaveDocument.h"
#include "tasks/FindBoxMatcher.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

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
    velmoria::bench::TimeReadAndCountLines(state, path);
}

// The search the find box runs, from the first entry on; with values as
// well when the argument is 1.
void BM_FindNearEnd(benchmark::State& state) {
    velmoria::SaveDocument document;
    if (document.Open(SavePath()) != velmoria::OpenResult::Accepted) {
        state.SkipWithError("the synthetic save was refused");
        return;
    }
    // Typed in another case than the save holds it.
    char typed[32];
    std::snprintf(typed, sizeof typed, "GLOBAL.VAR%07u", static_cast<unsigned>(kTarget));
    const velmoria::FindBoxMatcher finder(typed, state.range(0) != 0);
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

} // namespace

int main(int argc, char** argv) {
    velmoria::bench::TimeReporter reporter;
    velmoria::bench::RunBenchmarks(argc, argv, reporter);
    const std::optional<double> read = reporter.Time("BM_BaselineRead/real_time");
    if (!read || *read <= 0) {
        return 0; // filtered out, or failed: said above
    }
    bool met = true;
    for (const char* name : {"BM_FindNearEnd/0/real_time", "BM_FindNearEnd/1/real_time"}) {
        const std::optional<double> found = reporter.Time(name);
        if (!found) {
            continue;
        }
        const double ratio = *found / *read;
        std::printf("%s / baseline read, %zu entries: %.2f (target at most 1.00)\n",
                    std::strstr(name, "/1/") != nullptr ? "find in names and values"
                                                        : "find in names",
                    kEntries, ratio);
        met = met && ratio <= 1.0;
    }
    return met ? 0 : 1;
}
