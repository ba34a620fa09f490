#pragma once
// The folders a save belongs to, by identity, for the processes' side to
// compare against: the Wine prefixes above it and the Steam install folders
// it lies in, found on the path as given, resolved and through other mounts.

#include "games/linux/FolderLookup.h"
#include "games/linux/MountTable.h"
#include "games/linux/SteamInstall.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace velmoria::games::running {

struct SavePlaces {
    std::vector<platform::FileIdentity> prefixes;
    // The prefixes and the folders below them on the way to the save, each
    // where its links lead: a working folder in a drive_c on another disk
    // is in the prefix, though ".." from it never reaches the prefix.
    std::vector<platform::FileIdentity> inPrefix;
    std::vector<SteamInstall> installs;

    bool Empty() const { return prefixes.empty() && installs.empty(); }
    // What a program file may lie in.
    bool HoldsPrograms(const platform::FileIdentity& id) const {
        return Has(inPrefix, id) ||
               std::any_of(installs.begin(), installs.end(),
                           [&](const SteamInstall& i) { return Has(i.inside, id); });
    }
    // What the working folder of a program Wine runs may lie in: a prefix,
    // and an install folder whose app is unknown (else its compatdata tells).
    bool HoldsWorkingFolders(const platform::FileIdentity& id) const {
        return Has(inPrefix, id) ||
               std::any_of(installs.begin(), installs.end(),
                           [&](const SteamInstall& i) { return !i.appTied && Has(i.inside, id); });
    }
    bool IsCompatData(const platform::FileIdentity& id) const {
        return std::any_of(installs.begin(), installs.end(),
                           [&](const SteamInstall& i) { return i.compatData == id; });
    }
};

SavePlaces PlacesOf(const std::filesystem::path& save, const std::vector<Mount>& mounts);

} // namespace velmoria::games::running
