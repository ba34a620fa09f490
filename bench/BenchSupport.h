#pragma once
// Pieces the benchmark programs share: the least read of a save they are
// held against, and a reporter that keeps each benchmark's time for the
// ratios a program prints at its end.

#include <benchmark/benchmark.h>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmoria::bench {

// Reads the whole file into fresh memory and counts its LF bytes, the least
// any open of it must do; nothing when the file cannot be opened.
std::optional<std::size_t> ReadAndCountLines(const std::string& path);
// The loop of a benchmark that times ReadAndCountLines(path).
void TimeReadAndCountLines(benchmark::State& state, const std::string& path);

// Writes bytes as the whole file at path; false when it could not.
bool WriteBytes(const std::string& path, const std::string& bytes);

// Widgets are drawn offscreen unless QT_QPA_PLATFORM names a platform.
void PreferOffscreenWidgets();

// Prints as usual and keeps each benchmark's real time: a single run's, or
// with repetitions their median.
class TimeReporter : public benchmark::ConsoleReporter {
public:
    // How times are keyed: by the run's full name ("BM_Open/1000/real_time")
    // or by its function's name alone.
    enum class Key { RunName, FunctionName };
    explicit TimeReporter(Key key = Key::RunName, OutputOptions options = OO_Tabular)
        : ConsoleReporter(options), key_(key) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    // The time of name, or nothing when it was filtered out or failed.
    std::optional<double> Time(const std::string& name) const;

private:
    Key key_;
    std::map<std::string, double> times_;
};

// Runs the benchmarks the command line picks, reported to reporter; the
// library's flags are taken out of argc and argv first.
void RunBenchmarks(int& argc, char** argv, benchmark::BenchmarkReporter& reporter);

} // namespace velmoria::bench
