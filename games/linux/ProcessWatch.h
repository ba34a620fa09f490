#pragma once
// The processes' side of the check: whether one process runs for the save
// whose places it is given, each path it names looked up as it sees it.

#include "games/linux/ProcessView.h"
#include "games/linux/SavePlaces.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace velmoria::games::running {

class ProcessWatch {
public:
    explicit ProcessWatch(const SavePlaces& places) : places_(places) {}

    // Whether the process runs for the save.
    bool Holds(const ProcessView& p) const;

private:
    using Test = bool (SavePlaces::*)(const platform::FileIdentity&) const;

    // The folder an absolute path leads to as the process sees it.
    std::optional<platform::FileIdentity> Below(const ProcessView& p,
                                                const std::filesystem::path& path) const;
    // The folder a path the process names leads to, as it sees it: a
    // relative one from its working folder.
    std::optional<platform::FileIdentity> Seen(const ProcessView& p, const std::string& path) const;
    bool IsSavePrefix(const ProcessView& p, const std::string& path) const;
    // Whether a folder above the file (a path as the process sees it) is
    // one that test holds.
    bool FolderAbove(const ProcessView& p, const std::filesystem::path& file, Test test) const;
    // The Windows path Wine runs, through the prefix's drive links (C: its
    // drive_c, Z: the root by default).
    bool WindowsProgramInPlace(const ProcessView& p, const std::string& prefix) const;
    // Up from its working folder as it sees it, mounts and all, to its root.
    bool WorkingFolderInPlace(const ProcessView& p) const;

    const SavePlaces& places_;
    // Most processes share their program's folders: each is looked up once.
    mutable std::map<std::string, std::optional<platform::FileIdentity>> seenHere_;
};

} // namespace velmoria::games::running
