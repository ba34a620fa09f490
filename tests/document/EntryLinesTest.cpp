// A save opened for its lines only must read, edit and write exactly as one
// opened with its whole tree.

#include "document/SaveDocument.h"
#include "tests/support/PathFiles.h"
#include "tests/support/SaveBuilder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using testing::Bytes;
using testing::Header;
using testing::Join;
using testing::Prefix;
using testing::ReadFile;
using testing::SaveBytes;
using testing::WriteFile;

struct Edit {
    std::string name;
    std::string typed;
};

// What one mode made of the edits: per edit the entry found, its value
// before, the log line or the refusal; then the count and the bytes written.
std::vector<std::string> Replay(const std::string& file, EntryAccess access,
                                const std::vector<Edit>& edits) {
    SaveDocument doc;
    std::vector<std::string> trace;
    if (doc.OpenBytes(file, access) != OpenResult::Accepted) {
        return {"refused"};
    }
    std::vector<std::string_view> names;
    for (const Edit& e : edits) {
        names.push_back(e.name);
    }
    const std::vector<NodeId> found = doc.FindEntries(names);
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const NodeId k = found[i];
        if (k == kNoNode) {
            trace.push_back("none");
            continue;
        }
        const std::string old(doc.EntryValue(k));
        std::string step =
            std::to_string(k) + " " + std::string(doc.EntryName(k)) + "=" + old + ": ";
        try {
            step += doc.CommitValue(k, edits[i].typed)
                        ? ChangeLine(doc.EntryName(k), old, edits[i].typed)
                        : "unchanged";
        } catch (const std::invalid_argument& e) {
            step += e.what();
        }
        trace.push_back(step);
    }
    trace.push_back(std::to_string(doc.EntryCount()));
    doc.SetLevelIndex(0);
    trace.push_back(doc.ComposeAll());
    std::string chunked;
    doc.Compose([&chunked](std::string_view piece) { chunked += piece; }, 7);
    trace.push_back(chunked);
    return trace;
}

// What a lookup tells of each name: where the entry stands, its name,
// value, table and kind; then the header as read.
// With mappedFrom, the file there is opened mapped instead of file's bytes.
std::vector<std::string> LookUp(const std::string& file, EntryAccess access,
                                const std::vector<std::string>& names,
                                const std::filesystem::path* mappedFrom = nullptr) {
    SaveDocument doc;
    doc.FindOnOpen(names);
    if (mappedFrom != nullptr) {
        doc.MapOnOpen();
    }
    if ((mappedFrom != nullptr ? doc.Open(*mappedFrom, access) : doc.OpenBytes(file, access)) !=
        OpenResult::Accepted) {
        return {"refused"};
    }
    std::vector<std::string> trace;
    const std::vector<NodeId> found = doc.FindEntries({names.begin(), names.end()});
    for (const NodeId k : found) {
        if (k == kNoNode) {
            trace.push_back("none");
            continue;
        }
        std::string_view table;
        const bool inTable = doc.EntryTable(k, table);
        trace.push_back(std::to_string(k) + " " + std::string(doc.EntryName(k)) + "=" +
                        std::string(doc.EntryValue(k)) + " in " +
                        (inTable ? "[" + std::string(table) + "]" : "none") + " kind " +
                        std::to_string(static_cast<int>(doc.EntryKindOf(k))));
    }
    trace.push_back(doc.SaveName() + "/" + doc.LevelCodeAsRead());
    for (const std::string& line : doc.HeaderLines()) {
        trace.push_back(line);
    }
    return trace;
}

struct Case {
    const char* label;
    std::string file;
    std::vector<Edit> edits;
};

TEST(EntryLinesTest, EditsWriteWhatTheTreeWrites) {
    const std::vector<std::string> entries = {
        "top|1",        "env|x", "plain",       "Table|saved",       "saved.rank|3",
        "saved.rank|9", "flag|", "Table|other", "other.count|  1  ", "a|b|c"};
    const Case cases[] = {
        {"LF file, one edit", SaveBytes(Join(Header(), entries)), {{"saved.rank", "5"}}},
        {"CR LF file, edits out of order",
         SaveBytes(Join(Header(), entries), "\r\n"),
         {{"other.count", " 2 "}, {"top", "8"}, {"saved.rank", "4"}}},
        {"lone CR file", SaveBytes(Join(Header(), entries), "\r"), {{"a|b", "z"}}},
        {"repeated name takes the first, twice",
         SaveBytes(Join(Header(), entries)),
         {{"saved.rank", "6"}, {"saved.rank", "7"}}},
        {"top-level value emptied", SaveBytes(Join(Header(), entries)), {{"top", ""}}},
        {"child value emptied",
         SaveBytes(Join(Header(), entries), "\r\n"),
         {{"other.count", "   "}}},
        {"table and valueless lines",
         SaveBytes(Join(Header(), entries)),
         {{"saved", "x"}, {"env|x", "y"}, {"plain", "q"}, {"flag|", "r"}}},
        {"missing and empty names",
         SaveBytes(Join(Header(), entries)),
         {{"nothing", "1"}, {"", "1"}, {"a", "1"}}},
        {"value with a line break refused",
         SaveBytes(Join(Header(), entries)),
         {{"top", "1\n2"}, {"top", "3"}}},
        {"edit of the last line without a break",
         Prefix() + "n\nCABH\nh2\nh3\nh4\nh5\nh6\nfirst|1\nlast|2",
         {{"last", "3"}}},
        {"last line without a break, edit before it",
         Prefix() + "n\r\nCABH\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\nfirst|1\r\nlast|2",
         {{"first", "3"}}},
        {"edit of the line before a NUL",
         Prefix() + Bytes("n\r\nCABH\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\nfirst|1\r\nlast|2\0gone|4\n"),
         {{"last", "3"}, {"gone", "5"}}},
        {"NUL right after a break",
         Prefix() + Bytes("n\nCABH\nh2\nh3\nh4\nh5\nh6\nx|1\n\0y|2"),
         {{"x", "2"}}},
        {"mixed breaks around the edit",
         Prefix() + "n\nCABH\nh2\nh3\nh4\nh5\nh6\nx|1\n\rb|2\r\r\nc|3\n\r",
         {{"b", "9"}}},
        {"no entries", SaveBytes(Header()), {{"x", "1"}}},
        {"six lines refused", SaveBytes({"a", "b", "c", "d", "e", "f"}), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Replay(c.file, EntryAccess::Lines, c.edits),
                  Replay(c.file, EntryAccess::Tree, c.edits))
            << c.label;
    }
    // Lines with CR LF and lone CR breaks are rewritten a block at a time:
    // a save of many blocks, breaks falling on every offset of a block.
    std::vector<std::string> many = Header();
    for (int i = 0; i < 30000; ++i) {
        many.push_back("n" + std::to_string(i) + "|" +
                       std::string(static_cast<std::size_t>(i % 23), 'v'));
    }
    for (const char* breakBytes : {"\r\n", "\r"}) {
        const std::string file = SaveBytes(many, breakBytes);
        const std::vector<Edit> edits = {{"n29999", "1"}, {"n7", "2"}, {"n15000", "3"}};
        EXPECT_EQ(Replay(file, EntryAccess::Lines, edits), Replay(file, EntryAccess::Tree, edits))
            << "many blocks, breaks " << (breakBytes[1] == '\n' ? "CR LF" : "CR");
    }
}

TEST(EntryLinesTest, RandomSavesAndEditsAgreeWithTheTree) {
    const std::string_view pieces[] = {"a",  "b",  "|",    "Table", "Table|", "env",
                                       "\r", "\n", "\r\n", "\n\r",  "  ",     "k|v"};
    std::mt19937 rng(4711);
    for (int round = 0; round < 1500; ++round) {
        std::string body;
        const std::size_t count = rng() % 80;
        for (std::size_t i = 0; i < count; ++i) {
            body += pieces[rng() % std::size(pieces)];
        }
        if (rng() % 6 == 0) {
            body.insert(rng() % (body.size() + 1), 1, '\0');
        }
        const std::string file = SaveBytes(Header()) + body;
        SaveDocument tree;
        ASSERT_EQ(tree.OpenBytes(file), OpenResult::Accepted);
        std::vector<Edit> edits;
        for (int e = 0; e < 4 && tree.EntryCount() > 0; ++e) {
            const NodeId k = static_cast<NodeId>(rng() % tree.EntryCount());
            edits.push_back(
                {std::string(tree.Tree().Name(k)), rng() % 3 == 0 ? "" : "v" + std::to_string(e)});
        }
        ASSERT_EQ(Replay(file, EntryAccess::Lines, edits), Replay(file, EntryAccess::Tree, edits))
            << "round " << round;
        // One name alone is searched for by its bytes, not walked to: each
        // name of the save, and bytes that stand inside lines but name none.
        std::vector<std::string> names = {"a", "b", "Table", "k", "v", "a|b", "env"};
        for (NodeId k = 0; k < tree.EntryCount(); ++k) {
            names.emplace_back(tree.Tree().Name(k));
        }
        for (const std::string& name : names) {
            ASSERT_EQ(LookUp(file, EntryAccess::Lines, {name}),
                      LookUp(file, EntryAccess::Tree, {name}))
                << "round " << round << ", " << name;
        }
    }
}

// A million lines is where a walk that is not linear shows; the lines view
// must also give the same answer on a save far past any block boundary.
TEST(EntryLinesTest, FindsEveryNameOfABigSaveInOneWalk) {
    std::string file = SaveBytes(Header());
    for (int i = 0; i < 200000; ++i) {
        file += i % 100 == 0 ? "Table|t\r\n"
                             : "name" + std::to_string(i) + "|" + std::to_string(i % 7) + "\r\n";
    }
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(file, EntryAccess::Lines), OpenResult::Accepted);
    EXPECT_EQ(doc.EntryCount(), 200000u);
    const std::vector<NodeId> found =
        doc.FindEntries({"name199999", "name1", "t", "name100", "none", "name199999"});
    EXPECT_EQ(found, (std::vector<NodeId>{199999, 1, 0, kNoNode, kNoNode, 199999}));
    EXPECT_EQ(doc.EntryValue(199999), std::to_string(199999 % 7));
}

// A lookup reads the file in pieces of a few hundred KiB: lines, CR LF
// pairs, a NUL and a line longer than a piece cut by a piece's end must
// read as the whole file does.
TEST(EntryLinesTest, LookupsReadInPiecesAnswerAsTheTree) {
    std::mt19937 rng(917);
    const std::string_view breaks[] = {"\r\n", "\n", "\r", "\r\n", "\r\n"};
    for (int round = 0; round < 12; ++round) {
        std::string body;
        std::vector<std::string> lines;
        while (body.size() < 900000) {
            std::string line;
            switch (rng() % 8) {
            case 0:
                line = "Table|t" + std::to_string(rng() % 5);
                break;
            case 1:
                line = "plain" + std::to_string(rng() % 50);
                break;
            case 2:
                line = std::string(1 + rng() % 3000, 'w') + "|v";
                break;
            default:
                line = "n" + std::to_string(rng() % 4000) + "|" + std::to_string(rng());
            }
            if (round % 4 == 3 && lines.size() == 50) {
                line = "long|" + std::string(600000, 'x'); // longer than a piece
            }
            lines.push_back(line);
            body += line;
            body += breaks[rng() % std::size(breaks)];
        }
        if (round % 3 == 1) {
            body.insert(body.size() / 2 + rng() % 1000, 1, '\0');
        }
        const std::string file = SaveBytes(Header()) + body;
        std::vector<std::string> names = {"none", "", "t0", "long"};
        for (int i = 0; i < 6; ++i) {
            const std::string& line = lines[rng() % lines.size()];
            names.push_back(line.substr(0, line.rfind('|')));
        }
        names.push_back(lines.back().substr(0, lines.back().rfind('|')));
        names.push_back("plain1");
        EXPECT_EQ(LookUp(file, EntryAccess::Found, names), LookUp(file, EntryAccess::Tree, names))
            << "round " << round;
        // Every entry handed over as read, as the tree holds it.
        SaveDocument tree;
        ASSERT_EQ(tree.OpenBytes(file), OpenResult::Accepted);
        std::vector<std::string> expected;
        for (NodeId k = tree.Tree().First(); k != kNoNode; k = tree.Tree().Next(k)) {
            expected.push_back(std::string(tree.Tree().IsChild(k) ? "  " : "") +
                               std::string(tree.Tree().Name(k)) + "=" +
                               std::string(tree.Tree().Value(k)));
        }
        std::vector<std::string> visited;
        SaveDocument streamed;
        streamed.VisitOnOpen([&visited](const EntryLineView& e) {
            visited.push_back(std::string(e.isChild ? "  " : "") + std::string(e.name) + "=" +
                              std::string(e.value));
        });
        ASSERT_EQ(streamed.OpenBytes(file, EntryAccess::Found), OpenResult::Accepted);
        EXPECT_EQ(visited, expected) << "round " << round;
        EXPECT_EQ(streamed.SaveName(), tree.SaveName());
        // One name alone is searched for by its bytes rather than walked to.
        for (const std::string& name : names) {
            EXPECT_EQ(LookUp(file, EntryAccess::Found, {name}),
                      LookUp(file, EntryAccess::Tree, {name}))
                << "round " << round << ", " << name;
        }
    }
    const std::vector<std::string> one = {"x"};
    const std::vector<std::string> tables = {"Table", "x|1", "Tablet"};
    for (const std::string& name : tables) {
        // A table named as its marker, a name holding the separator, an odd marker.
        const std::string file =
            SaveBytes(Join(Header(), {"Tablet", "Table|Table", "x|1|2", "Table|t", "x|1"}));
        EXPECT_EQ(LookUp(file, EntryAccess::Found, {name}), LookUp(file, EntryAccess::Tree, {name}))
            << name;
    }
    for (const std::string& file :
         {SaveBytes({"a", "b", "c", "d", "e", "f"}),
          Prefix() + Bytes("n\nCABH\nh2\0h3\nh4\nh5\nh6\n"), SaveBytes(Header()),
          Prefix() + "n\rCABH\rh2\rh3\rh4\rh5\rh6\rx|1"}) {
        EXPECT_EQ(LookUp(file, EntryAccess::Found, one), LookUp(file, EntryAccess::Tree, one));
    }
}

// Only the entries looked for are kept, so nothing can be written.
// A save opened mapped answers as one read into memory, and a save of it
// writes the same bytes, also over the very file it maps when that is
// rewritten in place (a second link to it).
TEST(EntryLinesTest, MappedOpensAnswerAsReadOnes) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("velmoria-mapped-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "save.sav";
    const std::string longLine = "long|" + std::string(700000, 'x'); // longer than a piece
    // More than the writer's chunk, and longer once written: a rewrite in
    // place would overtake what is still to be read.
    std::vector<std::string> many = Join(Header(), {"Table|t", "a|1", "b|2"});
    for (int i = 0; i < 100000; ++i) {
        many.push_back("n" + std::to_string(i) + "|" + std::to_string(i % 97));
    }
    const std::vector<std::string> files = {
        SaveBytes(Join(Header(), {"Table|t", "a|1", "b|2", "top|3"}), "\r\n"),
        SaveBytes(Join(Header(), {"Table|t", "a|1", "b|2"}), "\r"),
        SaveBytes(Join(Header(), {"a|1", longLine, "Table|t", "b|2"}), "\n"),
        SaveBytes(Join(Header(), {"a|1", "b|2"})) + Bytes("\0b|3\n"),
        SaveBytes(Join(Header(), {"a|1"})) + "b|2",
        SaveBytes(Header()),
        Prefix() + Bytes("n\nCABH\nh2\0h3\nh4\nh5\nh6\n"),
        Prefix() + "n\rCABH",
        SaveBytes(many),
    };
    const std::vector<std::string> names = {"a", "b", "long", "none"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        ASSERT_TRUE(WriteFile(path, files[i]));
        for (const EntryAccess access : {EntryAccess::Found, EntryAccess::Lines}) {
            EXPECT_EQ(LookUp(files[i], access, names, &path), LookUp(files[i], access, names))
                << "file " << i;
            EXPECT_EQ(LookUp(files[i], access, {"b"}, &path), LookUp(files[i], access, {"b"}))
                << "file " << i;
        }
        SaveDocument read;
        if (read.OpenBytes(files[i], EntryAccess::Lines) != OpenResult::Accepted) {
            continue;
        }
        const NodeId k = read.FindEntries({"b"}).front();
        if (k != kNoNode) {
            read.CommitValue(k, "changed");
        }
        const std::string expected = read.ComposeAll();
        for (const bool inPlace : {false, true}) {
            ASSERT_TRUE(WriteFile(path, files[i]));
            const std::filesystem::path link = dir / "link.sav";
            std::filesystem::remove(link);
            if (inPlace) {
                std::filesystem::create_hard_link(path, link);
            }
            SaveDocument mapped;
            mapped.MapOnOpen();
            ASSERT_EQ(mapped.Open(path, EntryAccess::Lines), OpenResult::Accepted);
            if (k != kNoNode) {
                mapped.CommitValue(mapped.FindEntries({"b"}).front(), "changed");
            }
            ReplaceOptions options;
            options.keepBackup = false;
            options.copyFolder = dir / "copies";
            mapped.Save(path, options);
            EXPECT_EQ(ReadFile(path), expected) << "file " << i << ", in place " << inPlace;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(EntryLinesTest, ALookupRefusesToWrite) {
    SaveDocument doc;
    doc.FindOnOpen({"top"});
    ASSERT_EQ(doc.OpenBytes(SaveBytes(Join(Header(), {"top|1", "next|2"})), EntryAccess::Found),
              OpenResult::Accepted);
    doc.SetLevelIndex(0);
    EXPECT_THROW(doc.ComposeAll(), std::logic_error);
    EXPECT_THROW(doc.EntryCount(), std::logic_error);
}

} // namespace
} // namespace velmoria
