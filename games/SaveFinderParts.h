#pragma once
// What each system's half of the finder (SaveFinderPosix.cpp, where Wine
// and the launchers keep prefixes; SaveFinderWin32.cpp, Program Files and
// its VirtualStore) shares with the half that is the same everywhere.

#include "games/SaveFinder.h"

namespace velmoria::games {

// Fills in the level's index and title from its code.
void DescribeFoundLevel(FoundSave& save);

void SortNewestFirst(std::vector<FoundSave>& saves);

// A launcher's settings file (Steam's list of libraries, a Lutris or Heroic
// game's settings): its bytes, or nothing where it is missing, unreadable,
// no regular file, or larger than any such file.
std::string ReadSettingsFile(const std::filesystem::path& path);

} // namespace velmoria::games
