#pragma once
// The mounts this process sees, from /proc/self/mountinfo: a save reached
// through a bind mount is also at the path its folder has in another mount,
// and /proc's own options tell whether other users' processes are hidden.

#include <filesystem>
#include <string>
#include <vector>

namespace velmoria::games::running {

// A mount as /proc/self/mountinfo lists it.
struct Mount {
    std::string device;          // "major:minor"
    std::filesystem::path root;  // the folder of the file system that is mounted
    std::filesystem::path point; // where
    std::string type;
    std::string options; // the file system's own
};

std::vector<Mount> ReadMounts();

// The same file reached through the other mounts of its file system.
std::vector<std::filesystem::path> OtherMountSpellings(const std::filesystem::path& resolved,
                                                       const std::vector<Mount>& mounts);

// Whether /proc is mounted to hide other users' processes.
bool ProcHidesOthers(const std::vector<Mount>& mounts);

} // namespace velmoria::games::running
