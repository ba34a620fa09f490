#pragma once
// The levels a game can resume at: codes as stored in a save's second line,
// titles as the level chooser shows them. Index i of one is index i of the other.

#include <array>
#include <string>
#include <string_view>

namespace velmoria {

inline constexpr int kLevelCount = 49;

extern const std::array<std::string_view, kLevelCount> LevelCodes;
extern const std::array<std::string_view, kLevelCount> LevelTitles;

// Index of the code ignoring letter case (Windows-1252 maps), or -1.
int LevelIndexOfCode(std::string_view code);

// The code at index in lower case (A to Z only), as a save stores it.
// index must be within 0 .. kLevelCount - 1.
std::string LevelCodeForIndex(int index);

} // namespace velmoria
