// show and show --json against a listing made the plain way: the save opened
// into the core's entry tree and each entry written through ListedText and
// JsonWriter, one at a time. The tool lists runs of lines as it reads them;
// on seeded random saves (tables, every kind of line break, NUL bytes,
// high bytes, quotes, " = ", blanks, empty and huge values, no final break)
// its bytes must be these, whichever way the save reaches it.

#include "cli/CommandSupport.h"
#include "cli/JsonWriter.h"
#include "cli/TextEscapes.h"
#include "document/LevelTable.h"
#include "document/SaveDocument.h"
#include "tests/cli/ToolRunner.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace velmoria;
using namespace velmoria::testing;

namespace {

SaveDocument OpenTree(const std::string& bytes) {
    SaveDocument doc;
    EXPECT_EQ(doc.OpenBytes(bytes), OpenResult::Accepted);
    return doc;
}

std::string PlainListing(const std::string& bytes) {
    const SaveDocument doc = OpenTree(bytes);
    std::string out = "Save name: " + cli::ListedText(doc.SaveName(), false) + "\n";
    out += "Level: " + cli::DescribeLevel(doc.LevelCodeAsRead(), doc.LevelIndex()) + "\n";
    const EntryTree& tree = doc.Tree();
    for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
        out += tree.IsChild(k) ? "  " : "";
        out += cli::ListedText(tree.Name(k), true);
        if (!tree.Value(k).empty()) {
            out += " = " + cli::ListedText(tree.Value(k), false);
        }
        out += "\n";
    }
    return out;
}

std::string JsonListing(const std::string& bytes) {
    const SaveDocument doc = OpenTree(bytes);
    std::ostringstream out;
    cli::JsonWriter json(out, 0);
    cli::WriteShowJsonHead(json, doc);
    const EntryTree& tree = doc.Tree();
    for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
        const std::string_view table = tree.IsChild(k) ? tree.Name(tree.Parent(k)) : "";
        cli::WriteEntryJson(json, tree.IsChild(k) ? &table : nullptr, tree.Name(k), tree.Value(k),
                            tree.Kind(k), cli::FileLineOf(k), true);
    }
    json.EndArray();
    json.EndObject();
    json.Finish();
    return out.str();
}

// Where two outputs first differ, for a message that fits on a screen.
std::string FirstDifference(const std::string& got, const std::string& want) {
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) {
        ++at;
    }
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
           ", first difference at " + std::to_string(at) + ":\n  got  " +
           cli::QuotedText(got.substr(from, 80)) + "\n  want " +
           cli::QuotedText(want.substr(from, 80));
}

// Random saves made of the pieces that decide how a line is listed.
class SaveMaker {
public:
    explicit SaveMaker(unsigned seed) : random_(seed) {}

    std::string Save(std::size_t lines, std::size_t hugeEvery) {
        std::string body = Line() + Break() + Pick({"CABH", "cabh_night", "nowhere", " BVWC", ""});
        for (int i = 0; i < 5; ++i) {
            body += Break() + Line();
        }
        const std::size_t headerEnd = body.size();
        for (std::size_t i = 0; i < lines; ++i) {
            body += Break();
            body += hugeEvery != 0 && Below(hugeEvery) == 0 ? Huge() : Entry();
        }
        if (Below(3) != 0) {
            body += Break(); // else no final break
        }
        if (Below(8) == 0) {
            // A NUL ends the text; what follows it is not listed.
            body.insert(headerEnd + 1 + Below(body.size() - headerEnd),
                        Bytes("\0 after|the nul\n"));
        }
        return Prefix() + body;
    }

private:
    std::size_t Below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    std::string Pick(const std::vector<std::string>& choices) {
        return choices[Below(choices.size())];
    }

    std::string Break() { return Pick({"\r\n", "\r\n", "\n", "\n", "\r"}); }

    // A name or value: mostly plain, sometimes holding what show quotes or
    // JSON escapes.
    std::string Text(std::size_t longest) {
        static const std::vector<std::string> kPieces = {"saved.Global.var",
                                                         "7919",
                                                         "a",
                                                         "x y",
                                                         " ",
                                                         "\"",
                                                         "\\",
                                                         " = ",
                                                         "=",
                                                         "|",
                                                         "\x01",
                                                         "\t",
                                                         "\x7f",
                                                         "\x80",
                                                         "\x81",
                                                         "\xe9",
                                                         "\xff",
                                                         "\xc3\xa9",
                                                         "0"};
        std::string text;
        for (std::size_t n = Below(longest + 1); n > 0; --n) {
            text += Below(4) == 0 ? kPieces[Below(kPieces.size())] : kPieces[Below(4)];
        }
        return text;
    }
    std::string Line() { return Text(4); }

    std::string Entry() {
        switch (Below(12)) {
        case 0:
            return "Table|" + Text(3);
        case 1:
            return Pick({"Table", "Table|", "Tables|x|1", "Table|a|b", "TableX"});
        case 2:
            return Pick({"env", "movie", "vault", "concept", "ENV"}) + "|" + Text(3);
        case 3:
            return Text(4); // no value, or a "|" inside
        case 4:
            return Text(3) + "|"; // an empty value
        case 5:
            return "";
        default:
            return Text(4) + "|" + Text(3);
        }
    }

    // Longer than a line that is copied whole, sometimes than the output's
    // buffer and the pieces the save is read in.
    std::string Huge() {
        const std::size_t sizes[] = {5000, 70000, 300000};
        const std::size_t size = sizes[Below(3)];
        std::string value(size, 'v');
        if (Below(2) == 0) {
            value[Below(size)] = '\x85'; // escaped by JSON only
        }
        if (Below(3) == 0) {
            value[Below(size)] = ' ';
        }
        return Text(2) + "|" + value;
    }

    std::mt19937 random_;
};

class ShowListing : public ToolTest {
protected:
    // show and show --json of bytes, given as a file and on standard input,
    // against the plain way's listing.
    void ExpectListed(const std::string& bytes, const std::string& label) {
        const std::string path = Fixture(bytes).toStdString();
        const std::string plain = PlainListing(bytes);
        const std::string json = JsonListing(bytes);
        for (const bool fromInput : {false, true}) {
            const std::string from = fromInput ? "-" : path;
            const std::string input = fromInput ? bytes : std::string();
            const std::string where = label + (fromInput ? ", standard input" : ", file");
            const ToolRun shown = RunToolBytes({"show", from}, input);
            ASSERT_EQ(shown.exitCode, 0) << where << ": " << shown.err;
            EXPECT_TRUE(shown.out == plain)
                << where << ", show: " << FirstDifference(shown.out, plain);
            const ToolRun listed = RunToolBytes({"show", "--json", from}, input);
            ASSERT_EQ(listed.exitCode, 0) << where << ": " << listed.err;
            EXPECT_TRUE(listed.out == json)
                << where << ", show --json: " << FirstDifference(listed.out, json);
        }
    }
};

TEST_F(ShowListing, ListsSeededRandomSavesAsTheEntryTreeDoes) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SaveMaker maker(seed);
        ExpectListed(maker.Save(1 + seed * 7, 0), "seed " + std::to_string(seed));
    }
}

TEST_F(ShowListing, ListsLargeSavesAcrossTheirReadPiecesAndHugeValues) {
    // Thousands of lines: runs end within lines of every length, and the
    // output goes out in many buffers.
    for (unsigned seed = 100; seed < 106; ++seed) {
        SaveMaker maker(seed);
        ExpectListed(maker.Save(40000, seed % 2 == 0 ? 3000 : 0), "seed " + std::to_string(seed));
    }
}

TEST_F(ShowListing, ListsTheEdgesOfLinesAndSaves) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"no entries", SaveBytes(Header())},
        {"no entries, no final break", Prefix() + "a\nCABH\n3\n4\n5\n6\n7"},
        {"one entry without a final break", Prefix() + "a\nCABH\n3\n4\n5\n6\n7\nk|v"},
        {"CR only", SaveBytes(Join(Header(), {"Table|t", "k|v", "", "x"}), "\r")},
        {"LF then CR", Prefix() + "a\nb\n3\n4\n5\n6\n7\nk|v\n\rTable|t\n\rj|w\n"},
        {"CR LF and empty lines", SaveBytes(Join(Header(), {"", "", "k|v", ""}), "\r\n")},
        {"a NUL in an entry", SaveBytes(Join(Header(), {"k|v", Bytes("a|b\0c|d"), "e|f"}))},
        {"a NUL right after the header", SaveBytes(Join(Header(), {Bytes("\0k|v")}))},
        {"lines of 63 to 66 bytes across the scan's blocks",
         SaveBytes(Join(Header(), {std::string(63, 'a') + "|1", std::string(64, 'b') + "|2",
                                   "Table|" + std::string(60, 't'), std::string(65, 'c') + "|",
                                   std::string(66, 'd') + "|x|4"}),
                   "\r\n")},
        {"quotes, blanks and \" = \"",
         SaveBytes(
             Join(Header("\"quoted\" name", "CABH"), {"\"q|x", " lead|v", "trail |v", "a = b|c = d",
                                                      "k|\"", "k| v ", "Table| t ", "k|v"}))},
        {"a table name that JSON makes longer than the output's buffer",
         SaveBytes(Join(Header(), {"Table|" + std::string(100000, '\x01'), "k|v", "j|w",
                                   "Table|" + std::string(300000, 't'), "k|v"}))},
        {"high and control bytes",
         SaveBytes(Join(Header("\x80\xff", "\x01"),
                        {"\x81\x8d|\x9d\xa0", "k|\x7f\x1f", "Table|\xe9", "\\|\\\\"}))},
    };
    for (const Case& c : cases) {
        ExpectListed(c.bytes, c.label);
    }
}

} // namespace
