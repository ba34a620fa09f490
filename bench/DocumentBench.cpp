// Open and save of large saves against what the machine needs at least to
// read and to durably write the same bytes. scripts/bench prints the ratios.

#include "bench/BenchSupport.h"
#include "bench/SyntheticSave.h"
#include "document/SaveDocument.h"
#include "tasks/TaskList.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn is handed this, so the open-peak child inherits this process's variables,
// VELMORIA_OPEN_PEAK among them.
extern char** environ;

namespace {

using velmoria::bench::SharedSyntheticSaves;

// Each benchmark's first argument is the number of entries in the synthetic save.
std::size_t Entries(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(0));
}

const std::string& SavePath(const benchmark::State& state) {
    return SharedSyntheticSaves().SavePath(Entries(state));
}

// Throws instead of returning 0, so a missing file cannot pass for an empty one.
std::size_t FileSize(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    return static_cast<std::size_t>(info.st_size);
}

// Throughput is derived from the iteration count: 3 iterations at 10000 entries report 30000
// items, and 3 times the file size in bytes.
void CountWork(benchmark::State& state, std::size_t bytes) {
    const auto runs = static_cast<std::int64_t>(state.iterations());
    state.SetItemsProcessed(runs * state.range(0));
    state.SetBytesProcessed(runs * static_cast<std::int64_t>(bytes));
    state.counters["entries"] = static_cast<double>(state.range(0));
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

// Throws when Open does not accept the file, so a benchmark never times a refused document.
velmoria::SaveDocument OpenedDocument(const std::string& path) {
    velmoria::SaveDocument document;
    if (document.Open(path) != velmoria::OpenResult::Accepted) {
        throw std::runtime_error("the synthetic save was refused: " + path);
    }
    return document;
}

// What Save writes for a size: its bytes, composed once and kept.
const std::string& SavedBytes(std::size_t entries) {
    // Keyed by entry count and filled on first use; BM_BaselineWrite calls it before its timing
    // loop, so composing is never timed there.
    static std::map<std::size_t, std::string> cache;
    auto it = cache.find(entries);
    if (it == cache.end()) {
        it = cache
                 .emplace(entries,
                          OpenedDocument(SharedSyntheticSaves().SavePath(entries)).ComposeAll())
                 .first;
    }
    return it->second;
}

// The least an open can do: take the bytes into memory and find the lines.
void BM_BaselineRead(benchmark::State& state) {
    const std::string& path = SavePath(state);
    // The size is taken before the loop, so stat is not part of the timed read.
    const std::size_t size = FileSize(path);
    velmoria::bench::TimeReadAndCountLines(state, path);
    CountWork(state, size);
}

void BM_Open(benchmark::State& state) {
    const std::string& path = SavePath(state);
    const std::filesystem::path qpath = path;
    for (auto _ : state) {
        velmoria::SaveDocument document;
        // A fresh document each iteration, so every open starts from nothing; a wrong entry count
        // also counts as a failed open.
        if (document.Open(qpath) != velmoria::OpenResult::Accepted ||
            document.Tree().Count() != Entries(state)) {
            state.SkipWithError("the synthetic save did not open as written");
            break;
        }
        benchmark::DoNotOptimize(document.Tree().Count());
    }
    CountWork(state, FileSize(path));
}

void BM_Save(benchmark::State& state) {
    // Opened once outside the loop, so each iteration times Save alone, always writing the same
    // content to the same target.
    velmoria::SaveDocument document = OpenedDocument(SavePath(state));
    const std::string target =
        SharedSyntheticSaves().ScratchPath("saved-" + std::to_string(Entries(state)) + ".sav");
    const std::filesystem::path qtarget = target;
    for (auto _ : state) {
        document.Save(qtarget);
    }
    const std::size_t written = FileSize(target);
    // The written size has to equal what ComposeAll produces for this entry count.
    if (written != SavedBytes(Entries(state)).size()) {
        state.SkipWithError("Save wrote another size than Compose");
    }
    std::remove(target.c_str());
    CountWork(state, written);
}

// BM_Save keeping each replaced version, the backup folder on the same file
// system: the replaced file is linked there, so this stays close to BM_Save.
void BM_SaveWithBackup(benchmark::State& state) {
    velmoria::SaveDocument document = OpenedDocument(SavePath(state));
    const std::string target =
        SharedSyntheticSaves().ScratchPath("backed-up-" + std::to_string(Entries(state)) + ".sav");
    const std::filesystem::path qtarget = target;
    velmoria::ReplaceOptions options;
    options.keepBackup = true;
    options.backupRoot = SharedSyntheticSaves().ScratchPath("backups");
    // This untimed first save creates the target, so every timed save replaces an existing file;
    // backup receives the path Save returns.
    document.Save(qtarget, options);
    std::string backup;
    for (auto _ : state) {
        backup = document.Save(qtarget, options);
    }
    const std::size_t written = FileSize(target);
    // Both the saved file and the last backup must have the composed size.
    if (written != SavedBytes(Entries(state)).size() || FileSize(backup) != written) {
        state.SkipWithError("the save or its backup has another size than Compose");
    }
    std::remove(target.c_str());
    CountWork(state, written);
}

// The same save over a file with a second name: rewritten in place behind
// a verified copy of its old bytes.
void BM_SaveInPlace(benchmark::State& state) {
    velmoria::SaveDocument document = OpenedDocument(SavePath(state));
    const std::string target =
        SharedSyntheticSaves().ScratchPath("in-place-" + std::to_string(Entries(state)) + ".sav");
    const std::string second = target + ".link";
    const std::filesystem::path qtarget = target;
    // The target has to exist before link can give it a second name; a leftover second name from
    // an earlier run is removed first, or link would fail.
    document.Save(qtarget);
    unlink(second.c_str());
    if (link(target.c_str(), second.c_str()) != 0) {
        state.SkipWithError("cannot make the second name");
        return;
    }
    for (auto _ : state) {
        document.Save(qtarget);
    }
    // The size is read through the second name, so it shows that the shared file itself was
    // rewritten.
    const std::size_t written = FileSize(second);
    if (written != SavedBytes(Entries(state)).size()) {
        state.SkipWithError("the in-place save wrote another size than Compose");
    }
    std::remove(target.c_str());
    std::remove(second.c_str());
    CountWork(state, written);
}

// Reading settings of n sections; per section the cost must stay flat.
void BM_SettingsSections(benchmark::State& state) {
    std::string text;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        // Each section has three CRLF lines and a blank one; the text is built before timing.
        text += "[Task_" + std::to_string(i) + "]\r\nItemName=saved.Global.v" + std::to_string(i) +
                "\r\nDescription=[Game] Task " + std::to_string(i) + "\r\n\r\n";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmoria::TasksFromText(text));
    }
    // An inverted iteration-invariant rate divides the elapsed time by sections times iterations,
    // which gives the time per section.
    state.counters["per_section_ns"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The least a durable save can do: one write of the same bytes to a new
// file, wait until they are on disk, and put it in place of the existing
// file, whose old contents the system then frees, as Save's replace does.
void BM_BaselineWrite(benchmark::State& state) {
    const std::string& bytes = SavedBytes(Entries(state));
    const std::string target =
        SharedSyntheticSaves().ScratchPath("baseline-" + std::to_string(Entries(state)) + ".sav");
    const std::string temporary = target + ".new";
    // A write counts as done only when every byte was written, fdatasync succeeded and close
    // succeeded.
    auto writeFile = [&bytes](const std::string& path) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return false;
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        const bool synced = fdatasync(fd) == 0;
        return close(fd) == 0 && synced && done == bytes.size();
    };
    // Makes a file for rename to replace from the first timed iteration onward.
    if (!writeFile(target)) {
        state.SkipWithError("cannot write the file to replace");
    }
    for (auto _ : state) {
        // Each iteration writes a new file and renames it over the target.
        if (!writeFile(temporary) || rename(temporary.c_str(), target.c_str()) != 0) {
            state.SkipWithError("the baseline write failed");
            break;
        }
    }
    unlink(target.c_str());
    CountWork(state, bytes.size());
}

// Peak resident size of a fresh process that opens the save, measured by
// the open-peak tool in a child so this process's own heap stays out of it.
void BM_OpenPeakMemory(benchmark::State& state) {
    const std::string& path = SavePath(state);
    const char* tool = std::getenv("VELMORIA_OPEN_PEAK");
    // A non-empty VELMORIA_OPEN_PEAK overrides the tool path built into the program.
    const std::string program = tool != nullptr && *tool != '\0' ? tool : VELMORIA_OPEN_PEAK;
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("cannot make a pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child writes its report into the pipe; the read end is closed in the child.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string arg0 = program;
        std::string arg1 = path;
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        pid_t child = 0;
        const auto start = std::chrono::steady_clock::now();
        const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end, so the read loop sees end of file once the child exits.
        close(out[1]);
        std::string report;
        char chunk[256];
        for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) {
            report.append(chunk, static_cast<std::size_t>(n));
        }
        close(out[0]);
        int status = 0;
        // A failed spawn, an abnormal end or a nonzero exit status skips the benchmark.
        if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("open-peak failed");
            break;
        }
        // With UseManualTime, the reported time covers the spawn, the reading of the report and
        // the wait.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        long long fileBytes = 0;
        unsigned long long entries = 0;
        long before = 0, peak = 0, maxrss = 0;
        long long openUs = 0;
        // All six fields must parse, the entry count must match and peak must be positive.
        if (std::sscanf(report.c_str(),
                        "file_bytes=%lld entries=%llu before_kib=%ld peak_kib=%ld maxrss_kib=%ld "
                        "open_us=%lld",
                        &fileBytes, &entries, &before, &peak, &maxrss, &openUs) != 6 ||
            entries != Entries(state) || peak <= 0) {
            state.SkipWithError(("unexpected open-peak report: " + report).c_str());
            break;
        }
        state.counters["file_bytes"] = static_cast<double>(fileBytes);
        state.counters["before_open_bytes"] = static_cast<double>(before) * 1024;
        state.counters["peak_bytes"] = static_cast<double>(peak) * 1024;
        state.counters["fresh_open_ms"] = static_cast<double>(openUs) / 1000;
        // KiB are turned into bytes; a peak of 200000 KiB over a 50000000-byte file gives 4.096.
        state.counters["peak_per_file_byte"] =
            static_cast<double>(peak) * 1024 / static_cast<double>(fileBytes);
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    // Three sizes of synthetic save, 10000, 100000 and 1000000 entries, reported in milliseconds
    // of real time.
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_BaselineRead)->Apply(Sizes);
BENCHMARK(BM_Open)->Apply(Sizes);
BENCHMARK(BM_BaselineWrite)->Apply(Sizes);
BENCHMARK(BM_Save)->Apply(Sizes);
BENCHMARK(BM_SaveInPlace)->Apply(Sizes);
BENCHMARK(BM_SaveWithBackup)->Apply(Sizes);
BENCHMARK(BM_SettingsSections)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
// One spawn at the largest size only, timed by hand.
BENCHMARK(BM_OpenPeakMemory)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
