/*
 * Holds two parallel tables, level codes and their titles, and converts between a code and its
 * index. Lookup scans the codes in order and ignores letter case. The reverse returns the stored
 * code in lower case and throws on an index outside the table. Both arrays must stay in the same
 * order, since an index found in one selects the entry in the other.
 */
#include "document/LevelTable.h"

#include "document/ByteText.h"

#include <stdexcept>

namespace velmoria {

// Codes are kept in upper case and lowered only when written, so no two may differ only by case,
// or lookup returns the first. Too few initialisers still compile and leave empty views at the
// end.
const std::array<std::string_view, kLevelCount> LevelCodes = {
    "BVWC",       "BVWD", "BVWE",       "BVES", "BVMA", "BVRB",       "BVWT", "NIBA",       "NIMP",
    "BBA1",       "BBA2", "BBLT",       "CABU", "ASLB", "THFB",       "THCW", "THMS",       "LLLL",
    "LOCB",       "LOMA", "MCTC",       "MCBB", "MIFL", "MILL",       "MIMM", "SACU",       "STMU",
    "MMDM",       "MMI1", "MMI2",       "ASGR", "ASCO", "ASRU",       "ASUP", "WWMA",       "CABH",
    "CABH_NIGHT", "CAMA", "CAMA_NIGHT", "CAJA", "CAGP", "CAGP_NIGHT", "CAKC", "CAKC_NIGHT", "CALI",
    "CALI_NIGHT", "CARE", "CARE_NIGHT", "CASA",
};

// Entry i must title code i; a new level needs an entry in both arrays and a larger kLevelCount.
const std::array<std::string_view, kLevelCount> LevelTitles = {
    "Amberfall - Clocktower Yard",
    "Amberfall - Dockside",
    "Amberfall - East Gate",
    "Amberfall - Estate Gardens",
    "Amberfall - Market Arcade",
    "Amberfall - Riverbank",
    "Amberfall - Watchtower",
    "Brackenmoor - Barrows",
    "Brackenmoor - Mire Path",
    "Cinderwick - Ash Fields",
    "Cinderwick - Ashen Rise",
    "Cinderwick - Lantern Tower",
    "Create a profile",
    "Crystal Library",
    "Driftmarsh - Ferry Bridge",
    "Driftmarsh - Heron Walk",
    "Driftmarsh - Mill Sluice",
    "Emberglen - Emberglen",
    "Fernhallow - Copper Bend",
    "Fernhallow - Moss Archive",
    "Glimmerdeep - Tide Caverns",
    "Glimmerdeep - Twilight Basin",
    "Hollowmere - Floodlands",
    "Hollowmere - Lily Lake",
    "Hollowmere - Mirror Mere",
    "Ironreach - Ironreach",
    "Start Screen",
    "Sunmoor - Dune March",
    "Sunmoor - Isle of Reeds",
    "Sunmoor - Isle of Stars",
    "Thornwood - Grove",
    "Thornwood - Old Courtyard",
    "Thornwood - Ruins",
    "Thornwood - Upper Canopy",
    "Veilstone - Veilstone",
    "Wyrmhaven - Bell Harbour",
    "Wyrmhaven - Bell Harbour (Night)",
    "Wyrmhaven - Cobbled Market",
    "Wyrmhaven - Cobbled Market (Night)",
    "Wyrmhaven - Gaol",
    "Wyrmhaven - Grand Plaza",
    "Wyrmhaven - Grand Plaza (Night)",
    "Wyrmhaven - Keep Courtyard",
    "Wyrmhaven - Keep Courtyard (Night)",
    "Wyrmhaven - Lighthouse",
    "Wyrmhaven - Lighthouse (Night)",
    "Wyrmhaven - Reliquary",
    "Wyrmhaven - Reliquary (Night)",
    "Wyrmhaven - Salt Quay",
};

// First match wins, so a code matching no entry gives -1, which callers must check before
// indexing.
int LevelIndexOfCode(std::string_view code) {
    for (int i = 0; i < kLevelCount; ++i) {
        if (EqualsIgnoreCase(code, LevelCodes[static_cast<std::size_t>(i)])) {
            return i;
        }
    }
    return -1;
}

// std::array's operator[] does no bounds check, hence the explicit test. Example: index 36 gives
// "CABH_NIGHT", returned as "cabh_night".
std::string LevelCodeForIndex(int index) {
    if (index < 0 || index >= kLevelCount) {
        throw std::out_of_range("level index out of range");
    }
    return LowerAscii(LevelCodes[static_cast<std::size_t>(index)]);
}

} // namespace velmoria
