/*
 * Tests three readers from games/ConfigValues, one each for Steam's library list, Lutris game
 * files and Heroic game configs. Each reader takes a config file's whole text and returns, in
 * order, the string values it finds under one key. Each test builds named cases of text and
 * expected values and passes them to ExpectEach together with the reader. Text that is cut short,
 * malformed or empty is expected to give the values read before the fault, or none.
 */
#include "games/ConfigValues.h"

#include <gtest/gtest.h>

namespace velmoria::games {
namespace {

using Values = std::vector<std::string>;

// One case: its name, shown by SCOPED_TRACE on failure, the whole text given to the reader, and
// the values expected in the order they appear.
struct TextCase {
    const char* name;
    std::string text;
    Values expected;
};

// Each case's text read by read, against the values it should give.
template <class Read> void ExpectEach(const std::vector<TextCase>& cases, Read read) {
    // Read is any callable that takes the text and returns something comparable with Values;
    // tracing by name tells which case failed.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.text), c.expected);
    }
}

// In the old layout only the numbered key counts as a path, so "TimeNextStatsReport" and
// "ContentStatsID" give nothing. A "path" whose value is a block gives nothing itself, though the
// "path" inside that block does.
TEST(ConfigValues, SteamLibraryFoldersGivePathsOfEveryLayout) {
    const std::vector<TextCase> cases = {
        {"current layout, blocks nested",
         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/p/.local/share/Steam\"\n"
         "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
         "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n",
         {"/home/p/.local/share/Steam", "/mnt/games/SteamLibrary"}},
        {"old layout: numbered values at the top",
         "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1690000000\"\n"
         "\t\"ContentStatsID\"\t\"-123\"\n\t\"1\"\t\"/mnt/old\"\n}\n",
         {"/mnt/old"}},
        {"escapes, comments, a condition and a key in another case",
         "// written by Steam\n\"libraryfolders\" { \"0\" { \"PATH\" \"/media/a \\\"b\\\\c\" "
         "[$LINUX] \"label\" \"path\" } }",
         {"/media/a \"b\\c"}},
        {"cut short inside a string: the values before it",
         "\"libraryfolders\" { \"0\" { \"path\" \"/one\" } \"1\" { \"path\" \"/tw",
         {"/one"}},
        {"a path that is a block is no value", "\"x\" { \"path\" { \"path\" \"/in\" } }", {"/in"}},
        {"too many closing braces end the reading", "} \"path\" \"/after\"", {}},
        {"empty", "", {}},
    };
    ExpectEach(cases, VdfPathValues);
}

// Values are gathered from any prefix key, under game: or wine:, in order of appearance. A
// trailing " # ..." comment is dropped, but a # inside a word is kept. Empty, "|" block and
// unclosed quoted values give nothing.
TEST(ConfigValues, LutrisGameFilesGiveTheirPrefix) {
    const std::vector<TextCase> cases = {
        {"plain value under game",
         "game:\n  exe: /home/p/Games/velmoria/drive_c/Velmoria.exe\n  prefix: "
         "/home/p/Games/velmoria\n  prefix_arch: win64\nname: Velmoria\n",
         {"/home/p/Games/velmoria"}},
        {"double quotes, CR LF and a comment",
         "game:\r\n  prefix: \"/home/p/My \\\"Games\\\"\"\r\n  other: 1 # c\r\n"
         "wine:\r\n  prefix: /srv/wine # where it is\r\n",
         {"/home/p/My \"Games\"", "/srv/wine"}},
        {"single quotes with a doubled quote",
         "game:\n  prefix: '/home/p/it''s here'\n",
         {"/home/p/it's here"}},
        {"empty, block and unclosed values are skipped",
         "game:\n  prefix:\n  prefix: |\n  prefix: '/cut\n  prefix: ~/Games/x\n",
         {"~/Games/x"}},
        {"a # inside a word is part of it", "  prefix: /home/p/C#/game\n", {"/home/p/C#/game"}},
    };
    ExpectEach(cases, YamlPrefixValues);
}

TEST(ConfigValues, HeroicGameConfigsGiveWinePrefixValues) {
    const std::vector<TextCase> cases = {
        {"nested under the game's id",
         "{\n  \"Velmoria\": {\n    \"autoInstallDxvk\": true,\n    \"winePrefix\": "
         "\"/home/p/Games/Heroic/Prefixes/default/Velmoria\",\n    \"wineVersion\": {\"bin\": "
         "\"/usr/bin/wine\"}\n  },\n  \"version\": \"v0\"\n}\n",
         {"/home/p/Games/Heroic/Prefixes/default/Velmoria"}},
        {"escapes, a surrogate pair and two games",
         "{\"a\":{\"winePrefix\":\"\\/home\\/p\\/caf\\u00e9 \\ud83c\\udfae\"},"
         "\"b\":{\"winePrefix\" : \"/two\"}}",
         {"/home/p/caf\xc3\xa9 \xf0\x9f\x8e\xae", "/two"}},
        {"the key's name as a value, or in a longer string, is no key",
         "{\"note\": \"winePrefix\", \"x\": \"\\\"winePrefix\\\": \\\"/no\\\"\", "
         "\"winePrefixes\": \"/no\"}",
         {}},
        {"a value that is no string is skipped",
         "{\"winePrefix\": null, \"winePrefix\": \"/ok\"}",
         {"/ok"}},
        {"cut short: the values before it",
         "{\"winePrefix\": \"/ok\", \"winePrefix\": \"/cu",
         {"/ok"}},
        {"a lone surrogate ends the reading", "{\"winePrefix\": \"/a\\ud800\"}", {}},
    };
    // JsonStringValues takes the key as a second argument; the lambda binds it so ExpectEach can
    // call it with the text alone.
    ExpectEach(cases, [](std::string_view text) { return JsonStringValues(text, "winePrefix"); });
}

} // namespace
} // namespace velmoria::games
