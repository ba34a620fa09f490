/*
 * Checks SaveDocument from bytes in to bytes out: an open accepts a file only with eight zero
 * bytes and seven header lines, reads the entries after them into a tree, and ComposeAll or
 * Compose writes it back with LF breaks and a lower-case level code. Between the two, commits to
 * the save name and to values trim what they store and report whether anything changed. The
 * log-line builders keep the typed text apart from what is stored. A refused open clears any
 * earlier document, and an unknown level blocks composing until one is chosen. An open told to
 * stop at a NUL must agree with a whole read, and must refuse to save when bytes were left unread.
 */
#include "document/SaveDocument.h"

#include "document/ByteText.h"
#include "document/LevelTable.h"
#include "tests/support/SaveBuilder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using testing::AllBytesExcept;
using testing::Bytes;
using testing::Header;
using testing::Join;
using testing::Prefix;
using testing::SaveBytes;

// The level index the file resolves to, and how many entries the tree holds, every non-header line
// counted, empty and malformed ones too.
struct RoundTripCase {
    const char* label;
    std::string file;
    std::string written;
    int level;
    std::size_t entries;
};

// Header() gives Slot 1 - 3:25 and a level code composed as cabh, which resolves to 35 whether
// read as CABH or cabh; each other code here resolves to its own place in the level table, bvwc to
// 0.
std::vector<RoundTripCase> RoundTripCases() {
    const std::vector<std::string> entries = {"top|1", "Table|saved", "saved.Global.rank|3", "x|"};
    const std::string plainBody = "Slot 1 - 3:25\ncabh\nh2\nh3\nh4\nh5\nh6\n";
    const std::string plainEntries = "top|1\nTable|saved\nsaved.Global.rank|3\nx|\n";
    // In the NUL case the bytes after it, with the line that would be a third entry, are gone and
    // the count is 2; in the last case LF ends a|1 and the lone CR then ends an empty line, so
    // three entries count.
    return {
        {"LF file comes back unchanged", SaveBytes(Join(Header(), entries)),
         Prefix() + plainBody + plainEntries, 35, 4},
        {"CR LF becomes LF", SaveBytes(Join(Header(), entries), "\r\n"),
         Prefix() + plainBody + plainEntries, 35, 4},
        {"lone CR becomes LF", SaveBytes(Join(Header(), entries), "\r"),
         Prefix() + plainBody + plainEntries, 35, 4},
        {"final line gains a break",
         Prefix() + "Slot 1 - 3:25\nCABH\nh2\nh3\nh4\nh5\nh6\ntop|1\nlast|2",
         Prefix() + plainBody + "top|1\nlast|2\n", 35, 2},
        {"bytes after a NUL are dropped",
         Prefix() + "Slot 1 - 3:25\nCABH\nh2\nh3\nh4\nh5\nh6\ntop|1\nmid|2" +
             Bytes("\0junk\nmore|3\n"),
         Prefix() + plainBody + "top|1\nmid|2\n", 35, 2},
        {"level code is written in lower case", SaveBytes(Join(Header("n", "CaBh_NiGhT"), {"a|1"})),
         Prefix() + "n\ncabh_night\nh2\nh3\nh4\nh5\nh6\na|1\n", 36, 1},
        {"empty save name becomes the default", SaveBytes(Join(Header("", "MMI1"), {"a|1"})),
         Prefix() + "No name! - 0:00\nmmi1\nh2\nh3\nh4\nh5\nh6\na|1\n", 28, 1},
        {"blank save name is kept as it is", SaveBytes(Join(Header("  ", "bvwc"), {})),
         Prefix() + "  \nbvwc\nh2\nh3\nh4\nh5\nh6\n", 0, 0},
        {"a last empty line still counts as a header line",
         SaveBytes({"n", "CABH", "c", "d", "e", "f", ""}), Prefix() + "n\ncabh\nc\nd\ne\nf\n\n", 35,
         0},
        {"exactly seven lines is the header only", SaveBytes(Header()), Prefix() + plainBody, 35,
         0},
        {"empty and blank header lines stay",
         SaveBytes({"name", "casa", "", " ", "\t", "", "x"}, "\r\n"),
         Prefix() + "name\ncasa\n\n \n\t\n\nx\n", 48, 0},
        {"lines nobody edited come back as read",
         SaveBytes(Join(Header(), {"hello", "movie|intro", "abc|", "", "Tables|x|5", "env", "a||",
                                   "Table", "Table|", "x|10|1"})),
         Prefix() + plainBody +
             "hello\nmovie|intro\nabc|\n\nTables|x|5\nenv\na||\nTable\nTable|\nx|10|1\n",
         35, 10},
        {"LF then CR keeps the empty line", SaveBytes(Header()) + "a|1\n\rb|2",
         Prefix() + plainBody + "a|1\n\nb|2\n", 35, 3},
    };
}

// Composing must also be stable: a second ComposeAll and a reopen of the first output give the
// same bytes, so each normalisation holds once applied.
TEST(RoundTripTest, UneditedSaveWritesTheSameBytesUpToTheFormatsNormalisations) {
    for (const RoundTripCase& c : RoundTripCases()) {
        SaveDocument doc;
        ASSERT_EQ(doc.OpenBytes(c.file), OpenResult::Accepted) << c.label;
        EXPECT_EQ(doc.LevelIndex(), c.level) << c.label;
        EXPECT_EQ(doc.Tree().Count(), c.entries) << c.label;
        const std::string once = doc.ComposeAll();
        EXPECT_EQ(once, c.written) << c.label;
        // Saving twice writes the same bytes, and so does reading the result again.
        EXPECT_EQ(doc.ComposeAll(), once) << c.label;
        SaveDocument again;
        ASSERT_EQ(again.OpenBytes(once), OpenResult::Accepted) << c.label;
        EXPECT_EQ(again.ComposeAll(), once) << c.label;
    }
}

TEST(RoundTripTest, EveryByteButTheBreaksSurvivesInNamesValuesAndHeader) {
    const std::string any = AllBytesExcept();
    const std::string noBar = AllBytesExcept("|");
    // A name may hold "|" (the value starts after the last one); a value cannot.
    const std::string topLine = "k" + any + "|" + noBar;
    const std::string childLine = noBar + "|" + noBar;
    // Seven header lines, all but the level code holding every byte, then a top-level entry, a
    // table and one child of it: three nodes in all.
    const std::vector<std::string> lines = {any,     "CABH",         any,      any, any, any, any,
                                            topLine, "Table|" + any, childLine};
    const std::string file = SaveBytes(lines);

    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(file), OpenResult::Accepted);
    EXPECT_EQ(doc.SaveName(), any);
    for (const std::string& header : doc.HeaderLines()) {
        EXPECT_EQ(header, any);
    }
    const EntryTree& tree = doc.Tree();
    ASSERT_EQ(tree.Count(), 3u);
    EXPECT_EQ(tree.Name(0), "k" + any);
    EXPECT_EQ(tree.Value(0), noBar);
    EXPECT_EQ(tree.Name(1), any);
    // The line after Table|any belongs to that table, and its name is stored as written, without
    // the table's name in front.
    EXPECT_TRUE(tree.IsChild(2));
    EXPECT_EQ(tree.Name(2), noBar);
    EXPECT_EQ(tree.Value(2), noBar);

    std::string want = file;
    // Composing changes only the level code: it starts after the 8-byte prefix, the save name line
    // and its LF, and its four bytes go from CABH to cabh.
    want.replace(8 + any.size() + 1, 4, "cabh");
    EXPECT_EQ(doc.ComposeAll(), want);

    // An edited value is written byte for byte too.
    std::string typed;
    // Bytes 33 to 255 without the bar, so neither end is a blank or control byte that the commit's
    // trim would take off; the stored value must then equal the typed text exactly.
    for (int c = 33; c <= 255; ++c) {
        if (c != '|') {
            typed += static_cast<char>(c);
        }
    }
    ASSERT_TRUE(doc.CommitValue(2, typed));
    EXPECT_EQ(tree.Value(2), typed);
    EXPECT_NE(doc.ComposeAll().find("\n" + noBar + "|" + typed + "\n"), std::string::npos);
}

struct RefusedCase {
    const char* label;
    std::string file;
};

TEST(OpenBytesTest, RefusesFilesThatAreNotSaves) {
    // The NUL case is refused because the NUL cuts the file before its seventh line; the last two
    // cases show that bytes 0 to 3 and 4 to 7 of the prefix must both be zero.
    const RefusedCase cases[] = {
        {"empty file", ""},
        {"shorter than the prefix", std::string(7, '\0')},
        {"exactly eight zero bytes", Prefix()},
        {"six lines", SaveBytes({"a", "CABH", "c", "d", "e", "f"})},
        {"six lines without a final break", Prefix() + "a\nCABH\nc\nd\ne\nf"},
        {"six lines, the rest after a NUL", Prefix() + "a\nCABH\nc\nd\ne\nf\n" + Bytes("\0g\nh\n")},
        {"first word not zero", Bytes("\x01\0\0\0\0\0\0\0") + "a\nb\nc\nd\ne\nf\ng\n"},
        {"second word 1", Bytes("\0\0\0\0\x01\0\0\0") + "a\nb\nc\nd\ne\nf\ng\n"},
    };
    for (const RefusedCase& c : cases) {
        SaveDocument doc;
        // Start from an open save: a refused file must leave nothing of it behind.
        ASSERT_EQ(doc.OpenBytes(SaveBytes(Join(Header(), {"Table|t", "a|1"}))),
                  OpenResult::Accepted);
        EXPECT_EQ(doc.OpenBytes(c.file), OpenResult::Refused) << c.label;
        EXPECT_EQ(doc.SaveName(), "") << c.label;
        EXPECT_EQ(doc.LevelIndex(), -1) << c.label;
        EXPECT_EQ(doc.Tree().Count(), 0u) << c.label;
        for (const std::string& header : doc.HeaderLines()) {
            EXPECT_EQ(header, "") << c.label;
        }
    }
}

// ZZZZ is accepted but resolves to no level, its code kept as read, and composing throws until
// SetLevelIndex gets a valid index: kLevelCount, one past the last, is ignored, while 41 writes
// cagp_night in the header.
TEST(OpenBytesTest, UnknownLevelOpensWithoutALevelAndCannotBeComposedUntilOneIsChosen) {
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(SaveBytes(Join(Header("n", "ZZZZ"), {"a|1"}))), OpenResult::Accepted);
    EXPECT_EQ(doc.LevelIndex(), -1);
    EXPECT_EQ(doc.LevelCodeAsRead(), "ZZZZ");
    EXPECT_THROW(doc.ComposeAll(), NoLevelError);
    doc.SetLevelIndex(kLevelCount);
    EXPECT_EQ(doc.LevelIndex(), -1);
    EXPECT_THROW(doc.ComposeAll(), NoLevelError);
    doc.SetLevelIndex(41);
    EXPECT_EQ(doc.ComposeAll(), Prefix() + "n\ncagp_night\nh2\nh3\nh4\nh5\nh6\na|1\n");
}

TEST(ComposeTest, PiecesOfAnySizeJoinToComposeAll) {
    std::vector<std::string> entries;
    // Every fiftieth entry opens a table, so 500 entries give ten tables; the file is read with CR
    // LF and expected back with LF.
    for (int i = 0; i < 500; ++i) {
        entries.push_back(i % 50 == 0
                              ? "Table|t" + std::to_string(i)
                              : "saved.Global.var" + std::to_string(i) + "|" + std::to_string(i));
    }
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(SaveBytes(Join(Header(), entries), "\r\n")), OpenResult::Accepted);
    const std::string all = doc.ComposeAll();
    EXPECT_EQ(all, SaveBytes(Join(Header("Slot 1 - 3:25", "cabh"), entries)));
    // For each chunk size no piece may be empty, the pieces must join to ComposeAll, and a chunk
    // of 1 must give more than one piece.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        std::string joined;
        std::size_t pieces = 0;
        doc.Compose(
            [&](std::string_view piece) {
                EXPECT_FALSE(piece.empty());
                joined += piece;
                ++pieces;
            },
            chunk);
        EXPECT_EQ(joined, all) << "chunk " << chunk;
        if (chunk == 1) {
            EXPECT_GT(pieces, 1u);
        }
    }
}

TEST(SaveNameTest, TrimmingRemovesBlanksAtBothEnds) {
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(SaveBytes(Header(" \t My run \x01"))), OpenResult::Accepted);
    // SaveName gives the name as read until TrimSaveName runs, which takes off spaces, tabs and
    // the trailing \x01 alike but keeps the inner space.
    EXPECT_EQ(doc.SaveName(), " \t My run \x01");
    doc.TrimSaveName();
    EXPECT_EQ(doc.SaveName(), "My run");
    doc.SetSaveName("   ");
    doc.TrimSaveName();
    // A name trimmed to nothing composes as the default: the 16 bytes after the prefix are No
    // name! - 0:00 and its LF.
    EXPECT_EQ(doc.ComposeAll().substr(8, 16), "No name! - 0:00\n");
}

TEST(SaveNameTest, CommitStoresTheTrimmedNameAndEveryChangeHasItsLine) {
    struct Case {
        const char* label;
        std::string typed;
        bool changed;
        std::string stored;
        std::string line; // of a change
    };
    // CommitSaveName compares after trimming, so a name differing only in blanks is no change; an
    // empty or all-blank name is stored empty and composed as the default, and bytes above 127
    // stay as they are.
    const Case cases[] = {
        {"renamed", "  Before the bridge ", true, "Before the bridge",
         "File name changed to: Before the bridge"},
        {"same name", "Slot 1 - 3:25", false, "Slot 1 - 3:25", ""},
        {"only blanks differ", " \tSlot 1 - 3:25\x01", false, "Slot 1 - 3:25", ""},
        {"emptied", "", true, "", "File name emptied: it is saved as No name! - 0:00"},
        {"only blanks", "   ", true, "", "File name emptied: it is saved as No name! - 0:00"},
        {"bytes as they are", "Caf\xE9", true, "Caf\xE9", "File name changed to: Caf\xE9"},
    };
    for (const Case& c : cases) {
        SaveDocument doc;
        ASSERT_EQ(doc.OpenBytes(SaveBytes(Join(Header(), {"a|1"}))), OpenResult::Accepted);
        ASSERT_EQ(doc.CommitSaveName(c.typed), c.changed) << c.label;
        EXPECT_EQ(doc.SaveName(), c.stored) << c.label;
        if (c.changed) {
            EXPECT_EQ(LineBytes(SaveNameChangedLine(doc.SaveName())), c.line) << c.label;
        }
        // The line tells what the file holds after a save.
        doc.SetLevelIndex(0);
        const std::string written = doc.ComposeAll();
        // The prefix holds no LF, so the first LF in the output ends the save name line, whose
        // bytes run from offset 8.
        const std::string firstLine = written.substr(8, written.find('\n') - 8);
        EXPECT_EQ(firstLine, c.stored.empty() ? std::string(kDefaultSaveName) : c.stored)
            << c.label;
    }
}

TEST(SaveNameTest, CommitRefusesWhatCannotBeStoredAndKeepsTheName) {
    // A line break is refused also where trimming would take it off.
    for (const std::string& typed :
         {std::string("a\nb"), std::string("New\r"), std::string("x\0y", 3)}) {
        SaveDocument doc;
        ASSERT_EQ(doc.OpenBytes(SaveBytes(Join(Header(), {"a|1"}))), OpenResult::Accepted);
        EXPECT_THROW(doc.CommitSaveName(typed), std::invalid_argument);
        EXPECT_EQ(doc.SaveName(), "Slot 1 - 3:25");
    }
}

TEST(LogLinesTest, PartsHoldTheProgramsWordsApartFromTheSavesBytes) {
    // The fourth argument is the stored size: 2 for 55 once its blanks are trimmed, while the
    // value part keeps the typed text; parts 1, 3 and 5 are the name, old value and new value,
    // between the program's words.
    const LogLine changed = ValueChangedLine("k", "3", "  55 ", 2);
    EXPECT_EQ(LineBytes(changed), "Changed: k from: 3 to:   55 ");
    ASSERT_EQ(changed.size(), 6u);
    EXPECT_EQ(changed[1].kind, LogPart::Kind::Name);
    EXPECT_EQ(changed[3].kind, LogPart::Kind::Value);
    EXPECT_EQ(changed[3].storedSize, 1u);
    EXPECT_EQ(changed[5].kind, LogPart::Kind::Value);
    EXPECT_EQ(changed[5].text, "  55 ");  // as typed
    EXPECT_EQ(changed[5].storedSize, 2u); // as stored
    EXPECT_EQ(LineBytes(ValueRefusedLine("k", "why")), "Not changed: k - why");
    EXPECT_EQ(LineBytes(LevelChangedLine(48)), "Level changed to: Wyrmhaven - Salt Quay");
    // LevelChangedLine takes a level index and throws std::out_of_range one past the last.
    EXPECT_THROW(LevelChangedLine(kLevelCount), std::out_of_range);
    EXPECT_EQ(LineBytes(SaveNameRefusedLine("why")), "File name not changed: why");
    EXPECT_EQ(ChangeLine("k", "3", " 5\t"), "Changed: k from: 3 to:  5\t");
    // Trim(" 5\t") leaves 5, so the stored size passed is 1.
    EXPECT_EQ(ValueChangedLine("k", "3", " 5\t", Trim(" 5\t").size())[5].storedSize, 1u);
}

struct CommitCase {
    const char* label;
    std::string line;
    std::string typed;
    std::string stored;
    // The line a change must log, or nullopt where the commit must report no change.
    std::optional<std::string> log;
};

// Commits as a front end does, returning the log line of a change.
std::optional<std::string> Commit(SaveDocument& doc, NodeId k, std::string_view typed) {
    // The old value is read before committing, since the tree holds the new one afterwards; a node
    // past the end gives an empty old value, and its commit returns false.
    const std::string old(k < doc.Tree().Count() ? doc.Tree().Value(k) : std::string_view());
    if (!doc.CommitValue(k, typed)) {
        return std::nullopt;
    }
    // The log line carries the typed text, not the trimmed value now stored.
    return ChangeLine(doc.Tree().Name(k), old, typed);
}

TEST(CommitValueTest, StoresTheTrimmedValueAndLogsTheTypedText) {
    // For a|b|c the name is a|b and the value c, since the value starts after the last bar; text
    // equal to the value once trimmed is no change and leaves the entry unedited.
    const CommitCase cases[] = {
        {"spaces around", "k|3", " 5 ", "5", "Changed: k from: 3 to:  5 "},
        {"plain change", "a|b|c", "d", "d", "Changed: a|b from: c to: d"},
        {"same text", "k|3", "3", "3", std::nullopt},
        {"only blanks differ", "k|3", " \t3\x01 ", "3", std::nullopt},
        {"emptied", "k|3", "", "", "Changed: k from: 3 to: "},
        {"emptied with blanks", "k|3", "   ", "", "Changed: k from: 3 to:    "},
        {"case matters", "k|abc", "ABC", "ABC", "Changed: k from: abc to: ABC"},
        {"accents are bytes", "n\xE9|\xE9", "\xC9", "\xC9", "Changed: n\xE9 from: \xE9 to: \xC9"},
        {"inner blanks stay", "k|3", "  1 2  ", "1 2", "Changed: k from: 3 to:   1 2  "},
    };
    for (const CommitCase& c : cases) {
        SaveDocument doc;
        ASSERT_EQ(doc.OpenBytes(SaveBytes(Join(Header(), {"Table|t", c.line}))),
                  OpenResult::Accepted);
        const std::optional<std::string> log = Commit(doc, 1, c.typed);
        EXPECT_EQ(log, c.log) << c.label;
        EXPECT_EQ(doc.Tree().Value(1), c.stored) << c.label;
        EXPECT_EQ(doc.Tree().IsEdited(1), c.log.has_value()) << c.label;
        // Committing the same text again changes nothing more.
        EXPECT_EQ(Commit(doc, 1, c.typed), std::nullopt) << c.label;
    }
}

TEST(CommitValueTest, CommittedValuesAreWrittenAndUnknownNodesIgnored) {
    SaveDocument doc;
    // Nodes are numbered in file order: top 0, the table 1, a 2 and b 3, so 4 is past the end.
    ASSERT_EQ(doc.OpenBytes(SaveBytes(Join(Header(), {"top|1", "Table|t", "a|2", "b|3"}))),
              OpenResult::Accepted);
    EXPECT_EQ(Commit(doc, 0, ""), "Changed: top from: 1 to: ");
    EXPECT_EQ(Commit(doc, 3, " 30 "), "Changed: b from: 3 to:  30 ");
    EXPECT_EQ(Commit(doc, 2, ""), "Changed: a from: 2 to: ");
    EXPECT_EQ(Commit(doc, 4, "x"), std::nullopt);
    EXPECT_EQ(Commit(doc, kNoNode, "x"), std::nullopt);
    // An emptied top-level entry is written as its bare name, while the emptied child a keeps its
    // bar.
    EXPECT_EQ(doc.ComposeAll(),
              Prefix() + "Slot 1 - 3:25\ncabh\nh2\nh3\nh4\nh5\nh6\ntop\nTable|t\na|\nb|30\n");
    // The old value in the next log line is the committed one.
    EXPECT_EQ(Commit(doc, 3, "31"), "Changed: b from: 30 to: 31");
}

} // namespace
} // namespace velmoria

namespace velmoria {
namespace {

// An open told to stop at a NUL reads no further than the megabyte that
// holds it, yet tells what a whole read tells: the same acceptance, the same
// NUL offset and count of bytes from it on; only a save is refused.
TEST(StopAtNulTest, TellsWhatAWholeReadTellsAndIsNeverSaved) {
    const std::string save = SaveBytes(Join(Header(), {"top|1", "Table|t", "t.v|2"}));
    const std::string nul(1, '\0');
    // Megabytes count from after the 8-byte prefix: padding of piece minus the save's size plus 7
    // puts the NUL at offset piece + 7, the last byte of the first; one more byte of padding puts
    // it first in the second.
    const std::size_t piece = std::size_t{1} << 20;
    struct Case {
        const char* label;
        std::string bytes;
        bool leftUnread; // bytes after the NUL's megabyte: such a document is not saved
    };
    // Two megabytes after the NUL reach past its megabyte; 5000 bytes after a NUL opening the
    // second megabyte stay inside it, leaving nothing unread.
    const std::string beyond(2 * piece, 'y');
    const std::vector<Case> cases = {
        {"no NUL", save, false},
        {"a NUL after the entries", save + nul + "lost|1\n", false},
        {"a NUL in the header", Prefix() + "a\nb\nc" + nul + "d\ne\nf\ng\n", false},
        {"a NUL as the last byte of the first megabyte, then two more",
         save + std::string(piece - save.size() + 7, 'x') + nul + beyond, true},
        {"a NUL as the first byte of the second megabyte, then a few bytes",
         save + std::string(piece - save.size() + 8, 'x') + nul + std::string(5000, 'y'), false},
        {"a NUL as the first byte of the second megabyte, then two more",
         save + std::string(piece - save.size() + 8, 'x') + nul + beyond, true},
    };
    // The file name carries the run's random seed, and every case overwrites this one file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("velmoria-stop-at-nul-" +
         std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".sav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            // The stream closes at the end of this block, so the bytes are on disk before either
            // open reads them.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        SaveDocument whole;
        const OpenResult wholeResult = whole.Open(file, EntryAccess::Lines);
        SaveDocument stopped;
        stopped.StopAtNulOnOpen();
        // Acceptance must match; the NUL in the header leaves three header lines, which both reads
        // refuse, so nothing more is compared.
        ASSERT_EQ(stopped.Open(file, EntryAccess::Lines), wholeResult);
        if (wholeResult == OpenResult::Refused) {
            continue;
        }
        EXPECT_EQ(stopped.SaveName(), whole.SaveName());
        // Where a NUL was met, its offset and the count of bytes from it on must match, though the
        // stopped read never reached the end.
        ASSERT_EQ(stopped.DroppedAfterNul().has_value(), whole.DroppedAfterNul().has_value());
        if (whole.DroppedAfterNul()) {
            EXPECT_EQ(stopped.DroppedAfterNul()->offset, whole.DroppedAfterNul()->offset);
            EXPECT_EQ(stopped.DroppedAfterNul()->count, whole.DroppedAfterNul()->count);
        }
        if (c.leftUnread) {
            // A stopped document that left bytes unread must refuse to save, with
            // std::logic_error.
            EXPECT_THROW(stopped.Save(file), std::logic_error);
        } else {
            // Otherwise it composes what a whole read composes and saves over the temporary file,
            // which the next case rewrites anyway.
            EXPECT_EQ(stopped.ComposeAll(), whole.ComposeAll());
            EXPECT_NO_THROW(stopped.Save(file));
        }
    }
    std::filesystem::remove(file);
}

} // namespace
} // namespace velmoria
