/*
 * Checks the fixed level table: forty-nine codes in chooser order, the titles that go with them,
 * and the two lookups between code and index. Titles must ascend strictly under LowerCp1252
 * folding, each night variant must directly follow its day level, and each 'World - Area' world
 * must fill one run of adjacent indices. LevelIndexOfCode must match a code up to ASCII letter
 * case only. LevelCodeForIndex must return the lower-case code and throw out_of_range outside 0 to
 * 48.
 */
#include "document/LevelTable.h"

#include "document/ByteText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>

namespace velmoria {
namespace {

// Expected codes by index. Their positions matter, because the lookup, night and world tests below
// all refer to these indices.
constexpr const char* kExpectedCodes[kLevelCount] = {
    "BVWC",       "BVWD", "BVWE",       "BVES", "BVMA", "BVRB",       "BVWT", "NIBA",       "NIMP",
    "BBA1",       "BBA2", "BBLT",       "CABU", "ASLB", "THFB",       "THCW", "THMS",       "LLLL",
    "LOCB",       "LOMA", "MCTC",       "MCBB", "MIFL", "MILL",       "MIMM", "SACU",       "STMU",
    "MMDM",       "MMI1", "MMI2",       "ASGR", "ASCO", "ASRU",       "ASUP", "WWMA",       "CABH",
    "CABH_NIGHT", "CAMA", "CAMA_NIGHT", "CAJA", "CAGP", "CAGP_NIGHT", "CAKC", "CAKC_NIGHT", "CALI",
    "CALI_NIGHT", "CARE", "CARE_NIGHT", "CASA",
};

// Lower-cases each byte with LowerCp1252, so that titles compare without regard to letter case.
std::string Folded(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += static_cast<char>(LowerCp1252(static_cast<unsigned char>(c)));
    }
    return out;
}

// World of a "World - Area" title, empty for a one-part title.
std::string WorldOf(std::string_view title) {
    const std::size_t dash = title.find(" - ");
    return dash == std::string_view::npos ? std::string() : std::string(title.substr(0, dash));
}

// Area after the first ' - ', empty for a one-part title, and the offset of 3 skips the separator
// itself.
std::string AreaOf(std::string_view title) {
    const std::size_t dash = title.find(" - ");
    return dash == std::string_view::npos ? std::string() : std::string(title.substr(dash + 3));
}

TEST(LevelTableTest, HoldsTheFortyNineCodesInChooserOrder) {
    ASSERT_EQ(kLevelCount, 49);
    ASSERT_EQ(LevelCodes.size(), 49u);
    ASSERT_EQ(LevelTitles.size(), 49u);
    for (int i = 0; i < kLevelCount; ++i) {
        EXPECT_EQ(LevelCodes[i], kExpectedCodes[i]) << "index " << i;
    }
}

// Strict order also rules out two titles that differ only in letter case.
TEST(LevelTableTest, TitlesAreInStrictlyAscendingOrderIgnoringCase) {
    for (int i = 1; i < kLevelCount; ++i) {
        EXPECT_LT(Folded(LevelTitles[i - 1]), Folded(LevelTitles[i]))
            << "index " << i - 1 << " \"" << LevelTitles[i - 1] << "\" and " << i << " \""
            << LevelTitles[i] << "\"";
    }
}

TEST(LevelTableTest, FixedTitles) {
    EXPECT_EQ(LevelTitles[12], "Create a profile");
    EXPECT_EQ(LevelTitles[26], "Start Screen");
    EXPECT_FALSE(LevelTitles[13].empty());
    EXPECT_EQ(WorldOf(LevelTitles[13]), "") << "index 13 is a one-part title";
}

// A night code is the day code at the index just before it plus '_NIGHT', and its title is the day
// title plus ' (Night)'. No other title may contain '(Night)', and exactly six indices are night
// levels.
TEST(LevelTableTest, NightLevelsFollowTheirDayLevel) {
    std::set<int> nights;
    for (int i = 0; i < kLevelCount; ++i) {
        const std::string_view code = LevelCodes[i];
        if (code.ends_with("_NIGHT")) {
            nights.insert(i);
            ASSERT_GT(i, 0);
            EXPECT_EQ(std::string(code), std::string(LevelCodes[i - 1]) + "_NIGHT");
            EXPECT_EQ(std::string(LevelTitles[i]), std::string(LevelTitles[i - 1]) + " (Night)");
        } else {
            EXPECT_EQ(LevelTitles[i].find("(Night)"), std::string_view::npos) << "index " << i;
        }
    }
    EXPECT_EQ(nights, (std::set<int>{36, 38, 41, 43, 45, 47}));
}

// Runs list index ranges by world, and indices 12, 13 and 26 fall between runs as one-part titles.
// A world name may belong to one run only, and a single-level world such as index 17 repeats its
// world as its area.
TEST(LevelTableTest, EachWorldIsOneRunOfAdjacentTitles) {
    struct Run {
        int first;
        int last;
    };
    const Run runs[] = {{0, 6},   {7, 8},   {9, 11},  {14, 16}, {17, 17}, {18, 19}, {20, 21},
                        {22, 24}, {25, 25}, {27, 29}, {30, 33}, {34, 34}, {35, 48}};
    std::set<std::string> worlds;
    for (const Run& run : runs) {
        const std::string world = WorldOf(LevelTitles[run.first]);
        ASSERT_FALSE(world.empty()) << "index " << run.first;
        EXPECT_TRUE(worlds.insert(world).second) << world << " appears in two places";
        for (int i = run.first; i <= run.last; ++i) {
            EXPECT_EQ(WorldOf(LevelTitles[i]), world) << "index " << i;
            EXPECT_FALSE(AreaOf(LevelTitles[i]).empty()) << "index " << i;
        }
    }
    for (int single : {17, 25, 34}) {
        EXPECT_EQ(AreaOf(LevelTitles[single]), WorldOf(LevelTitles[single])) << "index " << single;
    }
    for (int oneWord : {12, 13, 26}) {
        EXPECT_EQ(WorldOf(LevelTitles[oneWord]), "") << "index " << oneWord;
    }
}

struct LookupCase {
    std::string code;
    int index;
};

// Only ASCII letter case is ignored. Surrounding whitespace, a trailing NUL, a shortened or
// extended code, a changed separator and a non-ASCII byte all give -1.
TEST(LevelIndexOfCodeTest, IgnoresLetterCaseAndNothingElse) {
    const LookupCase cases[] = {
        {"CABH", 35},
        {"cabh", 35},
        {"Cabh", 35},
        {"cabh_night", 36},
        {"CaBh_NiGhT", 36},
        {"bvwc", 0},
        {"casa", 48},
        {"mmi1", 28},
        {"Mmi2", 29},
        {"", -1},
        {" CABH", -1},
        {"CABH ", -1},
        {"CABH\t", -1},
        {std::string("CABH\0", 5), -1},
        {"CAB", -1},
        {"CABHX", -1},
        {"CABH-NIGHT", -1},
        {"C\xC1"
         "BH",
         -1}, // A acute is not A
        {"cabh\xE9", -1},
    };
    for (const LookupCase& c : cases) {
        EXPECT_EQ(LevelIndexOfCode(c.code), c.index) << '"' << c.code << '"';
    }
}

// Both the table's own spelling and its lower-cased form must map back to the same index.
TEST(LevelIndexOfCodeTest, EveryCodeFindsItsOwnIndexInAnyCase) {
    for (int i = 0; i < kLevelCount; ++i) {
        const std::string code(LevelCodes[i]);
        EXPECT_EQ(LevelIndexOfCode(code), i) << code;
        EXPECT_EQ(LevelIndexOfCode(LowerAscii(code)), i) << code;
    }
}

// The returned code has no capital letters left while digits and underscores stay, it finds its
// own index again, and -1 and kLevelCount are out of range.
TEST(LevelCodeForIndexTest, LowerCasesAToZOnly) {
    EXPECT_EQ(LevelCodeForIndex(36), "cabh_night");
    EXPECT_EQ(LevelCodeForIndex(28), "mmi1");
    EXPECT_EQ(LevelCodeForIndex(9), "bba1");
    EXPECT_EQ(LevelCodeForIndex(0), "bvwc");
    EXPECT_EQ(LevelCodeForIndex(48), "casa");
    for (int i = 0; i < kLevelCount; ++i) {
        const std::string code = LevelCodeForIndex(i);
        EXPECT_EQ(
            std::count_if(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }), 0)
            << code;
        EXPECT_EQ(LevelIndexOfCode(code), i) << code;
    }
    EXPECT_THROW(LevelCodeForIndex(-1), std::out_of_range);
    EXPECT_THROW(LevelCodeForIndex(kLevelCount), std::out_of_range);
}

} // namespace
} // namespace velmoria
