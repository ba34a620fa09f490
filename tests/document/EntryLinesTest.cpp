// A save opened for its lines only must read, edit and write exactly as one
// opened with its whole tree.

#include "document/SaveDocument.h"
#include "tests/support/SaveBuilder.h"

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
using testing::SaveBytes;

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
        std::string step = std::to_string(k) + " " + std::string(doc.EntryName(k)) + "=" + old + ": ";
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

} // namespace
} // namespace velmoria
