#pragma once
// One process as /proc shows it to this one. What any user may read (its
// status and command line) is read for every process; what only its own user
// and root may read, for those that count.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmoria::games::running {

struct ProcessView {
    long pid = 0;
    std::string base; // "/proc/PID"
    std::string comm;
    char state = '?';
    // Its real and effective user (ids as FileStatus::ownerId holds them);
    // none when /proc does not say.
    std::optional<std::int64_t> uid, euid;
    std::string argv0;
    std::string exe;
    std::string environ;
    bool sealed = false; // its environment, program file and folder may not be read
    // It sees the file system as this process does: the same mount
    // namespace and root, so its paths are looked up as this one's.
    bool sameView = false;
};

// False for a process that has gone (or is no process).
bool ReadProcess(long pid, ProcessView& view);
// Its program file, environment and view of the file system; ownNamespace is
// this process's /proc/self/ns/mnt link.
void ReadInside(ProcessView& view, const std::string& ownNamespace);

// The variable's value in a NUL-separated environment block, or nullopt.
std::optional<std::string> EnvironmentValue(std::string_view block, std::string_view name);

} // namespace velmoria::games::running
