#pragma once
// Where the game keeps its saves inside a Wine prefix, written out by the
// tests rather than taken from the finder, so a wrong path there fails them.

namespace velmoria::testing {

constexpr const char* kProfilesInPrefix = "drive_c/Program Files/Lanternworks/Velmoria/Profiles";
constexpr const char* kProfilesInPrefix86 =
    "drive_c/Program Files (x86)/Lanternworks/Velmoria/Profiles";

} // namespace velmoria::testing
