// Every command as a user runs it: a fresh process, timed from its start to
// its end, interleaved in the same run with the baseline it is held to.
// Several rounds at 1 and 10 million entries; medians, the ratio against
// each target, and the per-entry cost at 10 million against 1 million.
//
// Usage: process-bench VELMORIA_SAVE BENCHDIR [ROUNDS_1M [ROUNDS_10M]]
// BENCHDIR holds edit-baseline, edit-baseline-mapped, hello-widgets, editor-start and open-peak.
// Saves are written to VELMORIA_BENCH_DIR or a temporary folder. A row that misses its target is
// printed as missed and listed at the end; the exit status is 1 only when a run failed or an edit
// wrote other bytes than its baselines.

#include "bench/SyntheticSave.h"
#include "cli/ScanReading.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using velmoria::bench::kTableEvery;
using velmoria::bench::SharedSyntheticSaves;

// The way the tool reads when VELMORIA_SCAN_READ is not set.
constexpr const char* kDefaultReading =
    velmoria::cli::kDefaultScanReading == velmoria::cli::ScanReading::Mapped ? "mapped"
                                                                             : "buffered";

struct Sample {
    double wallMs = 0;
    double cpuMs = 0;
    double peakBytes = 0;
};

enum class Output { Null, Pipe };

// Runs argv as a fresh process; with Output::Pipe its output is read (and
// dropped) through a pipe, as a user's next program in a pipeline would.
// With captured, the first bytes of its output are kept there. reading, when
// given, is the way check, show and get take the save (VELMORIA_SCAN_READ);
// otherwise the child reads the tool's default way.
Sample Run(const std::vector<std::string>& argv, Output output, bool mayFail = false,
           std::string* captured = nullptr, const std::string& reading = {}) {
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        if (std::strncmp(*v, "VELMORIA_SCAN_READ=", 19) != 0) {
            variables.emplace_back(*v);
        }
    }
    if (!reading.empty()) {
        variables.push_back("VELMORIA_SCAN_READ=" + reading);
    }
    std::vector<char*> envp;
    for (std::string& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (output == Output::Pipe) {
        if (pipe(pipeFds) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // A child's peak memory starts from this process's peak at its exec;
    // reset it to what this small process holds now.
    std::ofstream("/proc/self/clear_refs") << "5";
    pid_t child = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    if (output == Output::Pipe) {
        close(pipeFds[1]);
        static char sink[1 << 16];
        for (ssize_t got; (got = read(pipeFds[0], sink, sizeof sink)) > 0;) {
            if (captured != nullptr && captured->size() < 4096) {
                captured->append(sink, static_cast<std::size_t>(got));
            }
        }
        close(pipeFds[0]);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        throw std::runtime_error("lost " + argv[0]);
    }
    Sample s;
    s.wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    s.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    s.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024;
    if (!mayFail && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        std::string line;
        for (const std::string& a : argv) {
            line += a + " ";
        }
        throw std::runtime_error("failed: " + line);
    }
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::size_t FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

std::string EntryName(std::size_t i) {
    char name[64];
    std::snprintf(name, sizeof name, "saved.Global.var%07zu", i);
    return name;
}

// The save b of the diff rows: a's lines with one value changed and 1% of
// the entries moved (pairs of neighbours swapped within their table).
void WriteMovedCopy(const std::string& from, const std::string& to, std::size_t entries) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t end = bytes.find('\n', pos);
        const std::size_t stop = end == std::string::npos ? bytes.size() : end + 1;
        lines.emplace_back(bytes.data() + pos, stop - pos);
        pos = stop;
    }
    const std::size_t header = 7;
    for (std::size_t i = 100; i + 1 < entries; i += kTableEvery) {
        std::swap(lines[header + i], lines[header + i + 1]);
    }
    const std::string changed = EntryName(entries / 2 + 1) + "|changed\r\n";
    lines[header + entries / 2 + 1] = changed;
    std::ofstream out(to, std::ios::binary);
    for (std::string_view line : lines) {
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
}

// The save of the "one value apart" diff rows: a's lines with only the
// value of one entry changed.
void WriteOneValueCopy(const std::string& from, const std::string& to, std::size_t entries) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = EntryName(entries / 2 + 1) + "|";
    const std::size_t at = bytes.find("\n" + name);
    if (at == std::string::npos) {
        throw std::runtime_error("no entry " + name + " in " + from);
    }
    const std::size_t value = at + 1 + name.size();
    bytes.replace(value, bytes.find('\r', value) - value, "changed");
    std::ofstream(to, std::ios::binary) << bytes;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Figures {
    std::vector<double> wall, cpu, peak;
    void Add(const Sample& s) {
        wall.push_back(s.wallMs);
        cpu.push_back(s.cpuMs);
        peak.push_back(s.peakBytes);
    }
    double Wall() const { return Median(wall); }
    double Cpu() const { return Median(cpu); }
    double Peak() const { return Median(peak); }
};

struct Job {
    std::string key;
    std::vector<std::string> argv;
    Output output = Output::Null;
    bool mayFail = false;     // diff exits 1 when the saves differ
    std::string reading = {}; // VELMORIA_SCAN_READ for the child, empty for the default
};

// The open's own time that open-peak reports, in milliseconds; negative when
// it reported none.
double ReportedOpenMs(const std::string& report) {
    const std::size_t at = report.find("open_us=");
    return at == std::string::npos ? -1 : std::atof(report.c_str() + at + 8) / 1000;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VELMORIA_SAVE BENCHDIR [ROUNDS_1M [ROUNDS_10M]]\n",
                     argv[0]);
        return 2;
    }
    const std::string tool = argv[1];
    const std::string tools = argv[2];
    const int rounds1m = argc > 3 ? std::atoi(argv[3]) : 7;
    const int rounds10m = argc > 4 ? std::atoi(argv[4]) : 3;
    const std::vector<std::size_t> sizes = {1'000'000, 10'000'000};
    std::map<std::size_t, std::map<std::string, Figures>> figures;
    std::map<std::size_t, double> fileBytes;
    std::map<std::size_t, std::string> editBytes;
    auto& saves = SharedSyntheticSaves();
    const std::string ini = saves.ScratchPath("VelmoraSavedGameEditor.ini");
    // Each edit replaces its output and keeps what it replaced, as a user's
    // edit does: in the scratch folder, not in the user's own backups.
    if (std::getenv("VELMORIA_BACKUP_DIR") == nullptr) {
        ::setenv("VELMORIA_BACKUP_DIR", saves.ScratchPath("backups").c_str(), 1);
    }

    for (const std::size_t n : sizes) {
        const std::string a = saves.SavePath(n);
        const std::string b = saves.ScratchPath("moved-" + std::to_string(n) + ".sav");
        WriteMovedCopy(a, b, n);
        const std::string one = saves.ScratchPath("one-" + std::to_string(n) + ".sav");
        WriteOneValueCopy(a, one, n);
        const std::string out = saves.ScratchPath("out-" + std::to_string(n) + ".sav");
        const std::string sedCopy = saves.ScratchPath("sed-" + std::to_string(n) + ".sav");
        // show --json writes about three times the save's bytes: its
        // baseline is cat of a file of that size, show --json's own output.
        const std::string jsonCopy = saves.ScratchPath("json-" + std::to_string(n) + ".json");
        {
            const std::string command =
                "'" + tool + "' show --json '" + a + "' > '" + jsonCopy + "'";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "cannot write %s\n", jsonCopy.c_str());
                return 1;
            }
        }
        {
            std::ifstream src(a, std::ios::binary);
            std::ofstream dst(sedCopy, std::ios::binary);
            dst << src.rdbuf();
        }
        fileBytes[n] = static_cast<double>(FileSize(a));
        malloc_trim(0); // the saves were made here: their memory goes back now
        const std::string last = EntryName(n - 1);
        std::vector<std::string> fifty = {tool, "edit", a};
        for (std::size_t i = n - 1, k = 0; k < 50; --i) {
            if (i % kTableEvery != 0) {
                fifty.insert(fifty.end(), {"--set", EntryName(i), "5"});
                ++k;
            }
        }
        fifty.insert(fifty.end(), {"-o", out});
        const std::vector<Job> jobs = {
            {"version", {tool, "--version"}},
            {"true", {"true"}},
            {"edit", {tool, "edit", a, "--set", last, "5", "-o", out}},
            {"edit-baseline", {tools + "/edit-baseline", a, last, "5", out}},
            {"edit-baseline-mapped", {tools + "/edit-baseline-mapped", a, last, "5", out}},
            {"sed -i", {"sed", "-i", "s/^" + last + "|.*/" + last + "|5/", sedCopy}},
            {"edit 50", fifty},
            {"check", {tool, "check", a}},
            {"check, buffered", {tool, "check", a}, Output::Null, false, "buffered"},
            {"check, mapped", {tool, "check", a}, Output::Null, false, "mapped"},
            {"cat", {"cat", a}},
            {"get", {tool, "get", a, last}},
            {"get, buffered", {tool, "get", a, last}, Output::Null, false, "buffered"},
            {"get, mapped", {tool, "get", a, last}, Output::Null, false, "mapped"},
            {"grep", {"grep", "-F", "-m1", "-a", last + "|", a}},
            {"show", {tool, "show", a}, Output::Pipe},
            {"show, buffered", {tool, "show", a}, Output::Pipe, false, "buffered"},
            {"show, mapped", {tool, "show", a}, Output::Pipe, false, "mapped"},
            {"show --json", {tool, "show", "--json", a}, Output::Pipe},
            {"show --json, buffered", {tool, "show", "--json", a}, Output::Pipe, false, "buffered"},
            {"show --json, mapped", {tool, "show", "--json", a}, Output::Pipe, false, "mapped"},
            {"cat pipe", {"cat", a}, Output::Pipe},
            {"cat json pipe", {"cat", jsonCopy}, Output::Pipe},
            {"diff one value", {tool, "diff", a, one}, Output::Null, true},
            {"gnu diff one value", {"diff", "-a", a, one}, Output::Null, true},
            {"diff", {tool, "diff", a, b}, Output::Null, true},
            {"diff --json", {tool, "diff", "--json", a, b}, Output::Pipe, true},
            {"gnu diff", {"diff", "-a", a, b}, Output::Null, true},
            {"editor", {tools + "/editor-start", a, ini}},
            {"hello", {tools + "/hello-widgets"}},
            {"core open", {tools + "/open-peak", a}, Output::Pipe},
        };
        // The edit is held against programs that write the same bytes; a
        // figure for other bytes would compare different work.
        for (const char* key : {"edit", "edit-baseline", "edit-baseline-mapped"}) {
            const auto job = std::find_if(jobs.begin(), jobs.end(),
                                          [key](const Job& j) { return j.key == key; });
            Run(job->argv, job->output);
            const std::string written = ReadAll(out);
            if (key == std::string("edit")) {
                editBytes[n] = written;
            } else if (written != editBytes[n]) {
                std::fprintf(stderr, "%s wrote other bytes than velmoria-save edit\n", key);
                return 1;
            }
        }
        editBytes[n].clear();
        editBytes[n].shrink_to_fit();
        malloc_trim(0);
        const int rounds = n >= 10'000'000 ? rounds10m : rounds1m;
        for (int r = 0; r < rounds; ++r) {
            // Each pair in turn, in alternating order, so a burst of load
            // on a shared machine falls on both sides alike.
            for (std::size_t j = 0; j < jobs.size(); ++j) {
                const Job& job = jobs[r % 2 == 0 ? j : jobs.size() - 1 - j];
                std::string report;
                figures[n][job.key].Add(
                    Run(job.argv, job.output, job.mayFail, &report, job.reading));
                if (job.key == "core open" && ReportedOpenMs(report) >= 0) {
                    // Also among the others, as the editor's open is.
                    figures[n]["core open, interleaved"].wall.push_back(ReportedOpenMs(report));
                }
            }
            std::fprintf(stderr, "  %zu entries: round %d of %d\n", n, r + 1, rounds);
        }
        // The core open's own time, from inside a fresh process, run back to
        // back.
        std::vector<double> openMs;
        for (int r = 0; r < rounds; ++r) {
            int fds[2];
            if (pipe(fds) != 0) {
                return 1;
            }
            std::string arg0 = tools + "/open-peak";
            std::string arg1 = a;
            char* args[] = {arg0.data(), arg1.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
            pid_t child = 0;
            posix_spawn(&child, args[0], &actions, nullptr, args, environ);
            posix_spawn_file_actions_destroy(&actions);
            close(fds[1]);
            char report[512] = {};
            const ssize_t got = read(fds[0], report, sizeof report - 1);
            close(fds[0]);
            waitpid(child, nullptr, 0);
            const char* at = got > 0 ? std::strstr(report, "open_us=") : nullptr;
            if (at != nullptr) {
                openMs.push_back(std::atof(at + 8) / 1000);
            }
        }
        figures[n]["core open, in process"].wall = openMs;
        std::remove(out.c_str());
        std::remove(sedCopy.c_str());
        std::remove(jsonCopy.c_str());
        std::remove(b.c_str());
        std::remove(one.c_str());
    }

    std::vector<std::string> missed;
    std::string where;
    auto verdict = [&missed, &where](double value, double target, const char* label = "") {
        const bool ok = value <= target;
        if (!ok) {
            missed.push_back(where + label);
        }
        return ok ? "met" : "MISSED";
    };
    for (const std::size_t n : sizes) {
        auto& f = figures[n];
        where = std::to_string(n / 1'000'000) + "M: ";
        std::printf("\n%zu entries, file %.1f MiB; medians, wall ms (processor ms)\n", n,
                    fileBytes[n] / 1048576);
        for (const auto& [key, fig] : f) {
            std::printf("  %-22s %9.1f (%7.1f)  peak %7.1f MiB\n", key.c_str(), fig.Wall(),
                        fig.Cpu(), fig.Peak() / 1048576);
        }
        std::printf("  %-46s %7s %7s %7s\n", "ratio", "wall", "cpu", "target");
        // The spread of the wall ratio: the least and the most of the
        // rounds' own ratios, each against the baseline run beside it.
        auto row = [&](const char* label, const std::string& ours, const std::string& base,
                       double target) {
            const double wall = f[ours].Wall() / f[base].Wall();
            const double cpu = f[ours].Cpu() / f[base].Cpu();
            std::vector<double> each;
            for (std::size_t i = 0; i < f[ours].wall.size() && i < f[base].wall.size(); ++i) {
                each.push_back(f[ours].wall[i] / f[base].wall[i]);
            }
            const auto [low, high] = std::minmax_element(each.begin(), each.end());
            std::printf("  %-46s %7.2f %7.2f %7.2f  %-6s  (rounds %.2f-%.2f)\n", label, wall, cpu,
                        target, verdict(wall, target, label), each.empty() ? 0 : *low,
                        each.empty() ? 0 : *high);
        };
        row("--version / true", "version", "true", 2);
        row("edit one --set / minimal C edit", "edit", "edit-baseline", 1.15);
        row("edit one --set / mapped C edit", "edit", "edit-baseline-mapped", 1.15);
        row("edit one --set / sed -i (no sync)", "edit", "sed -i", 1.0);
        row("edit 50 --set / edit one --set", "edit 50", "edit", 1.2);
        row("check / cat", "check", "cat", 1.5);
        row("get / grep -F -m1 -a (last entry)", "get", "grep", 1.3);
        row("show to a pipe / cat to a pipe", "show", "cat pipe", 1.5);
        row("show --json to a pipe / cat to a pipe", "show --json", "cat pipe", 3);
        row("show --json / cat of its size to a pipe", "show --json", "cat json pipe", 1.5);
        // The scans each way, mapped or read through a buffer, in the same
        // rounds: the default way is to be the faster one.
        for (const char* scan : {"check", "get", "show", "show --json"}) {
            const std::string mapped = std::string(scan) + ", mapped";
            const std::string buffered = std::string(scan) + ", buffered";
            const std::string label = std::string("  ") + scan + " mapped / buffered";
            const double ratio = f[mapped].Wall() / f[buffered].Wall();
            std::printf("  %-46s %7.2f %7.2f %7s  (the default reads %s; %s is faster here)\n",
                        label.c_str(), ratio, f[mapped].Cpu() / f[buffered].Cpu(), "",
                        kDefaultReading, ratio <= 1 ? "mapped" : "buffered");
        }
        row("diff, one value apart / GNU diff -a", "diff one value", "gnu diff one value", 0.5);
        row("diff, 1% moved / GNU diff -a", "diff", "gnu diff", 1);
        row("diff --json to a pipe / diff", "diff --json", "diff", 1.2);
        const double allowed = f["hello"].Wall() + 1.5 * f["core open, in process"].Wall();
        std::printf("  %-46s %7.2f %7s %7.2f  %s   (%.1f ms against %.1f + 1.5 x %.1f)\n",
                    "editor start to tree / hello + 1.5 core open", f["editor"].Wall() / allowed,
                    "", 1.0, verdict(f["editor"].Wall() / allowed, 1.0, "editor start"),
                    f["editor"].Wall(), f["hello"].Wall(), f["core open, in process"].Wall());
        // The same against the open timed among the other commands, for
        // comparison: back to back, the opens reuse memory just given back.
        const double amid = f["hello"].Wall() + 1.5 * f["core open, interleaved"].Wall();
        std::printf("  %-46s %7.2f %7s %7s  (%.1f ms against %.1f + 1.5 x %.1f)\n",
                    "  the same, core open timed interleaved", f["editor"].Wall() / amid, "", "",
                    f["editor"].Wall(), f["hello"].Wall(), f["core open, interleaved"].Wall());
        const double size = fileBytes[n];
        auto peak = [&](const char* label, const std::string& key, double target, double less,
                        double files = 1) {
            const double ratio = (f[key].Peak() - less) / (size * files);
            std::printf("  %-46s %7.2f %7s %7.2f  %s\n", label, ratio, "", target,
                        verdict(ratio, target, label));
        };
        peak("peak memory of edit / file size", "edit", 2, 0);
        peak("peak memory of show --json / file size", "show --json", 2, 0);
        peak("peak memory of diff / both files", "diff", 2, 0, 2);
        peak("peak memory of diff --json / both files", "diff --json", 2, 0, 2);
        peak("peak memory of editor after open / file size", "editor", 3, 0);
        peak("  the same, less the hello-world's", "editor", 3, f["hello"].Peak());
    }
    std::printf("\nPer-entry cost at 10M / at 1M (wall; target 1.2)\n");
    where.clear();
    for (const auto& [key, fig] : figures[1'000'000]) {
        if (key == "version" || key == "true") {
            continue; // no work that grows with the file
        }
        const double small = fig.Wall() / 1e6;
        const double big = figures[10'000'000][key].Wall() / 1e7;
        const bool baseline = key == "edit-baseline" || key == "edit-baseline-mapped" ||
                              key == "sed -i" || key == "cat" || key == "grep" ||
                              key == "cat pipe" || key == "cat json pipe" || key == "gnu diff" ||
                              key == "gnu diff one value" || key == "hello" || key == "true";
        if (baseline) {
            std::printf("  %-22s %7.2f  (baseline)\n", key.c_str(), big / small);
        } else if (key == "core open, interleaved") {
            std::printf("  %-22s %7.2f  (for comparison)\n", key.c_str(), big / small);
        } else {
            std::printf("  %-22s %7.2f  %s\n", key.c_str(), big / small,
                        verdict(big / small, 1.2, ("per entry " + key).c_str()));
        }
    }
    std::printf("\n%zu rows missed their targets%s\n", missed.size(), missed.empty() ? "" : ":");
    for (const std::string& m : missed) {
        std::printf("  %s\n", m.c_str());
    }
    return 0;
}
