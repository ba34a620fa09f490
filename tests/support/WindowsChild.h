#pragma once
// A Windows program run to its end as a child: words on its command line,
// bytes on its standard input, and what it wrote to its standard output.
// For the tests of the Windows build only.

#include <filesystem>
#include <string>
#include <vector>

namespace velmoria::testing {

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

} // namespace velmoria::testing
