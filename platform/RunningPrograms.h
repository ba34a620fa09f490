#pragma once
// The programs running on this machine, every user's the system lists, with
// the file each was started from where the system tells it. Windows only:
// on Linux the running-game check reads /proc, which holds more than a
// program file (a Wine prefix, a working folder).

#ifdef _WIN32

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmoria::platform {

struct RunningProgram {
    std::int64_t pid = 0;
    // The program file's name as the system's list of processes gives it,
    // such as "Velmoria.exe", in UTF-8.
    std::string name;
    // The program file's full path, as the process was started through (an
    // 8.3 name, a junction or another drive letter stays as it was); none
    // where the system does not tell this user (another user's process
    // without the right to ask, a protected one).
    std::optional<std::filesystem::path> file;
};

// The processes that run but this one; those that have ended and those gone
// while they were listed are left out. Throws SystemError when
// the system gives no list.
std::vector<RunningProgram> RunningPrograms();

} // namespace velmoria::platform

#endif
