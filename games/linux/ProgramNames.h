#pragma once
// The text of program names and paths a process shows: a Linux path, or the
// Windows one Wine runs.

#include <string>
#include <string_view>

namespace velmoria::games::running {

// ASCII only: Windows program names compare so, and nothing else here needs
// more.
std::string Lower(std::string_view text);
bool StartsWith(std::string_view text, std::string_view head);
bool EndsWithExe(std::string_view name);

// A Windows command line written as one string, up to the end of its ".exe".
std::string_view ProgramPart(std::string_view path);
// The last part of a Unix or Windows path, of the program part alone.
std::string_view ProgramFileName(std::string_view path);
bool IsWindowsPath(std::string_view path);

} // namespace velmoria::games::running
