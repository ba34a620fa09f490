#pragma once
// What the system's own half of the finder (SaveFinderPosix.cpp, later a
// Windows one beside it) shares with the half that is the same everywhere.

#include "games/SaveFinder.h"

namespace velmoria::games {

// Fills in the level's index and title from its code.
void DescribeFoundLevel(FoundSave& save);

void SortNewestFirst(std::vector<FoundSave>& saves);

} // namespace velmoria::games
