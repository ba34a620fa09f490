// Finding a running game through /proc: which folders the save belongs to,
// by identity (games/linux/SavePlaces.h), and the processes whose prefix,
// program file or working folder is one of them as each process sees its own
// paths (games/linux/ProcessWatch.h). This file decides whose processes
// count, and when it cannot tell.

#include "games/RunningGame.h"
#include "games/linux/MountTable.h"
#include "games/linux/ProcessView.h"
#include "games/linux/ProcessWatch.h"
#include "games/linux/ProgramNames.h"
#include "games/linux/SavePlaces.h"
#include "games/linux/WinePrograms.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/ProcFiles.h"
#include "platform/Process.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace velmoria::games {
namespace fs = std::filesystem;
// The check's parts share a namespace of their own, so that their small
// helpers (Lower, Has) never meet others of games/ at link time.
using namespace running;
namespace {

// The save's owner, or its folder's for a file not made yet.
std::optional<std::int64_t> OwnerOf(const fs::path& save) {
    for (const fs::path& path :
         {save, save.parent_path().empty() ? fs::path(".") : save.parent_path()}) {
        try {
            return platform::PathStatus(path, true).ownerId;
        } catch (const platform::SystemError&) {
        }
    }
    return std::nullopt;
}

// Why the check cannot tell for a process it may not look at.
std::string Described(const ProcessView& p, std::string_view name) {
    std::string text = "process " + std::to_string(p.pid);
    if (!name.empty()) {
        text += " (" + std::string(name) + ")";
    }
    if (p.euid || p.uid) {
        text += " of user " + std::to_string(p.uid ? *p.uid : *p.euid);
    }
    return text + " may not be looked at by this user";
}

} // namespace

RunningGameCheck CheckGameRunningFor(const fs::path& save) {
    const std::vector<Mount> mounts = ReadMounts();
    const SavePlaces places = PlacesOf(save, mounts);
    if (places.Empty()) {
        return {};
    }
    const platform::ProcessUsers users = platform::ThisProcessUsers();
    const std::int64_t self = users.real;
    const std::int64_t effective = users.effective;
    const bool root = effective == 0;
    const std::int64_t owner = OwnerOf(save).value_or(effective);
    // With more rights than the owner this user may write over the save of
    // a game only the owner runs.
    const bool forOwner = root || owner != effective;
    const auto counts = [&](std::optional<std::int64_t> uid) {
        return root || (uid && (*uid == self || *uid == effective || (forOwner && *uid == owner)));
    };

    std::vector<long> pids;
    try {
        for (const platform::FolderEntry& entry : platform::Folder::Open("/proc").Entries()) {
            const char* name = entry.name.c_str();
            char* end = nullptr;
            const long pid = std::strtol(name, &end, 10);
            if (pid > 0 && end != name && *end == '\0') {
                pids.push_back(pid);
            }
        }
    } catch (const platform::SystemError&) {
        // No /proc to list: no process is seen running.
    }
    std::sort(pids.begin(), pids.end());
    const long selfPid = static_cast<long>(platform::ThisProcessId());
    const ProcessWatch watch(places);
    const std::string ownNamespace = platform::ReadProcLink("/proc/self/ns/mnt").text;
    std::optional<RunningGame> helper;
    std::string sealed;
    int moreSealed = 0;
    bool sawOthers = false;
    for (const long pid : pids) {
        ProcessView p;
        if (pid == selfPid || !ReadProcess(pid, p) || p.state == 'Z' || p.state == 'X' ||
            p.state == 'x') {
            continue;
        }
        const bool known = p.uid || p.euid;
        if (p.uid && *p.uid != self && *p.uid != effective) {
            sawOthers = true;
        }
        // A process whose user /proc does not tell may be the owner's.
        if (!(counts(p.uid) || counts(p.euid) || (!known && forOwner))) {
            continue;
        }
        ReadInside(p, ownNamespace);
        const std::string name = p.argv0.empty() ? p.comm : std::string(ProgramFileName(p.argv0));
        if (OutlivesGames(p, name)) {
            continue;
        }
        if (p.sealed) {
            // Only one that Wine may run, or one that shows nothing at all,
            // and only the owner's or this user's: root's look at everyone
            // else is for the games it can see.
            const auto ownersOrOwn = [&](std::optional<std::int64_t> uid) {
                return uid && (*uid == owner || *uid == self || *uid == effective);
            };
            const bool mayBeOwners = ownersOrOwn(p.uid) || ownersOrOwn(p.euid) || !known;
            if (mayBeOwners && (IsWineProgram(p) || (p.argv0.empty() && p.comm.empty()))) {
                if (sealed.empty()) {
                    sealed = Described(p, name);
                } else {
                    ++moreSealed;
                }
            }
            continue;
        }
        if (!watch.Holds(p)) {
            continue;
        }
        RunningGame found{name.empty() ? p.comm : name, pid};
        // Proton's helpers (its reaper, the runtime's launcher) run as long
        // as the game; the game's own program is the name to show.
        if (EndsWithExe(found.program)) {
            return {std::move(found), {}};
        }
        if (!helper) {
            helper = std::move(found);
        }
    }
    if (helper) {
        return {std::move(helper), {}};
    }
    RunningGameCheck check;
    if (!sealed.empty()) {
        check.cannotTell = sealed;
        if (moreSealed > 0) {
            check.cannotTell += " (and " + std::to_string(moreSealed) + " more such process" +
                                (moreSealed == 1 ? ")" : "es)");
        }
    } else if (forOwner && !root && owner != self && !sawOthers && ProcHidesOthers(mounts)) {
        check.cannotTell = "/proc hides other users' processes from this user (hidepid), those of "
                           "the save's owner (user " +
                           std::to_string(owner) + ") among them";
    }
    return check;
}

std::optional<RunningGame> FindGameRunningFor(const fs::path& save) {
    return CheckGameRunningFor(save).game;
}

} // namespace velmoria::games
