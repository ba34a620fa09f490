#pragma once
// A Windows program run to its end as a child: words on its command line,
// bytes on its standard input, and what it wrote to its standard output;
// or one left running while a test looks at it. For the tests of the
// Windows build only.

#include <filesystem>
#include <string>
#include <vector>

namespace velmoria::testing {

// velmoria-save.exe of the same build, for a test program built in a folder
// of tests/ (its cli/ is two folders up from there).
std::filesystem::path Tool();

struct ProgramRun {
    bool started = false;
    unsigned long exitCode = 0;
    std::string out;
    std::string err; // what it wrote to its standard error
};

// Each word quoted as the C library's parser reads it back; standard output
// and standard error are pipes (neither is a console). Waits at most a minute for the program's
// end.
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::wstring>& words,
                      const std::string& input);

// A program started as a child, running until the object is gone or Stop is
// called: its standard input is a pipe closed then (the tests' waiting
// program ends on that), and its end waited for, at most half a minute.
class RunningChild {
public:
    // The program's path is passed to the system as it is spelt.
    explicit RunningChild(const std::filesystem::path& program);
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    ~RunningChild() { Stop(); }

    bool Started() const { return process_ != nullptr; }
    void Stop();

    unsigned long pid = 0;

private:
    void* input_ = nullptr;
    void* process_ = nullptr;
};

} // namespace velmoria::testing
