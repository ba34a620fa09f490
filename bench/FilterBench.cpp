// Filtering the entries of a ten-million-entry save, as a tree's filter box
// would, against the same matcher asked of every entry in turn (the plain
// scan a filter would otherwise make) in the same run. Where few entries
// hold the text the filter skims past the rest and must take at most 1
// times the scan. Where every entry holds it, both spend most of their time
// making the same ten million indices (fresh pages, the vector's growth),
// and the ratio, near 1, swings with the machine's load: it is printed
// beside the others but holds no target.

#include "bench/BenchSupport.h"
#include "bench/SyntheticSave.h"
#include "document/SaveDocument.h"
#include "tasks/EntryFilter.h"
#include "tasks/FindBoxMatcher.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using velmoria::bench::SharedSyntheticSaves;

constexpr std::size_t kEntries = 10000000;
// Typed in another case than the save holds them: one entry in a hundred
// (var0000000 .. var0099999), and every entry but the tables.
const char* const kTexts[] = {"GLOBAL.VAR00", "global.var"};

// The save, opened once for every row; null when it was refused.
const velmoria::SaveDocument* Document() {
    static velmoria::SaveDocument document;
    static const bool opened =
        document.Open(SharedSyntheticSaves().SavePath(kEntries)) == velmoria::OpenResult::Accepted;
    return opened ? &document : nullptr;
}

void BM_PlainScan(benchmark::State& state) {
    if (Document() == nullptr) {
        state.SkipWithError("the synthetic save was refused");
        return;
    }
    const velmoria::EntryTree& tree = Document()->Tree();
    const velmoria::FindBoxMatcher finder(kTexts[state.range(0)], state.range(1) != 0);
    for (auto _ : state) {
        std::vector<velmoria::NodeId> found;
        for (velmoria::NodeId k = 0; k < tree.Count(); ++k) {
            if (finder.Matches(tree, k)) {
                found.push_back(k);
            }
        }
        benchmark::DoNotOptimize(found.data());
        state.counters["matches"] = static_cast<double>(found.size());
    }
}

void BM_Filter(benchmark::State& state) {
    if (Document() == nullptr) {
        state.SkipWithError("the synthetic save was refused");
        return;
    }
    const velmoria::EntryTree& tree = Document()->Tree();
    for (auto _ : state) {
        const velmoria::FilteredEntries f =
            velmoria::FilterEntries(tree, kTexts[state.range(0)], state.range(1) != 0);
        benchmark::DoNotOptimize(f.tables.data());
        state.counters["matches"] = static_cast<double>(f.matches.size());
    }
}

// {which text, values too}
void Args(benchmark::internal::Benchmark* b) {
    b->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_PlainScan)->Apply(Args);
BENCHMARK(BM_Filter)->Apply(Args);

} // namespace

int main(int argc, char** argv) {
    // Opened before the clock starts: the open is the document bench's.
    (void)Document();
    velmoria::bench::TimeReporter reporter;
    velmoria::bench::RunBenchmarks(argc, argv, reporter);
    bool met = true;
    for (const char* args : {"0/0", "0/1", "1/0", "1/1"}) {
        const std::optional<double> plain =
            reporter.Time(std::string("BM_PlainScan/") + args + "/real_time");
        const std::optional<double> filter =
            reporter.Time(std::string("BM_Filter/") + args + "/real_time");
        if (!plain || !filter || *plain <= 0) {
            continue; // filtered out, or failed: said above
        }
        const double ratio = *filter / *plain;
        const bool everyEntry = args[0] == '1';
        std::printf("filter / plain scan, %zu entries, \"%s\"%s: %.2f (%s)\n", kEntries,
                    kTexts[args[0] - '0'], args[2] == '1' ? " in values too" : "", ratio,
                    everyEntry ? "every entry matches: no target" : "target at most 1.00");
        met = met && (everyEntry || ratio <= 1.0);
    }
    return met ? 0 : 1;
}
