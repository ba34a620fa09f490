#pragma once
// The few values the finder takes from launchers' own settings files. Each
// reader is forgiving: a file cut short or written by a newer launcher gives
// the values read up to the damage, never an error.

#include <string>
#include <string_view>
#include <vector>

namespace velmoria::games {

// Steam's libraryfolders.vdf: every "path" value at any depth (the current
// layout) and, for the old layout, every numbered top-level value that is an
// absolute path. Escapes \\ \" \n \t are undone.
std::vector<std::string> VdfPathValues(std::string_view text);

// A Lutris game file (YAML): the value of every "prefix:" key line, quotes
// taken off. Block scalars and empty values are skipped.
std::vector<std::string> YamlPrefixValues(std::string_view text);

// JSON: every string value whose key is key, at any depth, decoded (\uXXXX
// to UTF-8). Used for Heroic's "winePrefix".
std::vector<std::string> JsonStringValues(std::string_view text, std::string_view key);

} // namespace velmoria::games
