#pragma once
// The tool's command runner, the same on every system; each system's entry
// (PosixMain.cpp, WindowsMain.cpp) hands it the arguments as bytes.

namespace velmoria::cli {

// argv[0] is the program, argv[1] the command; argv[argc] is null.
int RunVelmoriaSave(int argc, char** argv);

} // namespace velmoria::cli
