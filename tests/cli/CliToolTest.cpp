// End-to-end runs of the built velmoria-save on small saves.

#include "document/EntryTree.h"
#include "document/SaveDocument.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace velmoria;
using namespace velmoria::testing;

namespace {

// The header without its last line: one line short of a save.
std::string SixLines() {
    std::vector<std::string> lines = Header("Slot one", "bvwc");
    lines.pop_back();
    return SaveBytes(lines, "\r\n");
}

// Entry lines in name|value form, laid out so a later Table line starts each group. Index 0 is
// first.top and index 3 is the first saved.Global.rank, which is why the edit test commits indexes
// 0 and 3. The second saved.Global.rank, the empty value of flag and the blanks around 1 each give
// a case for lookup, display or writing.
const std::vector<std::string> kEntries = {
    "first.top|7",         "env|x", "Table|saved", "saved.Global.rank|3",
    "saved.Global.rank|9", "flag|", "Table|other", "other.count|  1  ",
};

// ToolTest supplies the dir, Fixture, Path and RunTool helpers these tests share. Each test's
// files go in that dir, which the refusal test counts.
class CliToolTest : public ToolTest {};

// The expected listing shows how show lays out entries: the two header lines come first, and
// entries before any Table line print unindented. Each "Table|name" line prints as the bare name,
// and the entries after it are indented two spaces. Dotted names print as "name = value" with the
// value's blanks kept, while env|x and flag| print as they stand.
TEST_F(CliToolTest, ShowListsHeaderAndIndentedEntries) {
    const ToolRun r = RunTool({"show", Fixture(CrLfSave("CABH_night", kEntries))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Save name: Slot one\n"
                     "Level: CABH_night (Wyrmhaven - Bell Harbour (Night))\n"
                     "first.top = 7\n"
                     "env|x\n"
                     "saved\n"
                     "  saved.Global.rank = 3\n"
                     "  saved.Global.rank = 9\n"
                     "  flag|\n"
                     "other\n"
                     "  other.count =   1  \n");
}

// A level code with no known name still shows, with "(unknown)" in place of its name; a save with
// no entries is enough for this.
TEST_F(CliToolTest, ShowNamesAnUnknownLevel) {
    const ToolRun r = RunTool({"show", Fixture(CrLfSave("nowhere", {}))});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Level: nowhere (unknown)\n"), std::string::npos) << r.out;
}

// Each case runs get on the same file. The expected output tells how get matches names: exactly
// and case-sensitively, so RANK fails with exit 1. The first of the two same-named entries wins,
// giving 3 rather than 9. The Table line "saved" is itself found, and its empty value prints as a
// bare newline.
TEST_F(CliToolTest, GetFindsTheFirstMatchIncludingTheFirstNode) {
    const QString file = Fixture(CrLfSave("bvwc", kEntries));
    struct Case {
        const char* name;
        int exitCode;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"first.top", 0, "7\n"},      {"saved.Global.rank", 0, "3\n"},
        {"saved.Global.RANK", 1, ""}, {"saved", 0, "\n"},
        {"missing", 1, ""},
    };
    for (const Case& c : cases) {
        const ToolRun r = RunTool({"get", file, c.name});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

// The tool's output file must match byte for byte what SaveDocument composes after the same edits.
// The save name here starts and ends with blanks, so the header is tested too. The report keeps
// the value " 5 " as given, but prints the trimmed name.
TEST_F(CliToolTest, EditWritesWhatTheCoreWritesForTheSameEdit) {
    const std::string original = CrLfSave("bvwc", kEntries, "  Slot one ");
    const QString file = Fixture(original);
    const ToolRun r =
        RunTool({"edit", file, "--set", "saved.Global.rank", " 5 ", "--set", "first.top", "",
                 "--level", "casa", "--name", "  Renamed  ", "--no-backup"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Changed: saved.Global.rank from: 3 to:  5 \n"
                     "Changed: first.top from: 7 to: \n"
                     "Level changed to: Wyrmhaven - Salt Quay\n"
                     "File name changed to: Renamed\n"
                     "Saved changes to file\n");

    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(original), OpenResult::Accepted);
    // Index 3 is the first saved.Global.rank, the one --set changes, as get also finds the first
    // match.
    ASSERT_TRUE(doc.CommitValue(3, " 5 "));
    ASSERT_TRUE(doc.CommitValue(0, ""));
    // The index the core is given for the level must yield the file that --level casa gave, or the
    // whole-file comparison below fails.
    doc.SetLevelIndex(48);
    doc.SetSaveName("Renamed");
    EXPECT_EQ(ReadFile(file), doc.ComposeAll());
    // Emptying a value writes the bare name with no bar, and lines end in LF.
    EXPECT_NE(ReadFile(file).find("\nfirst.top\n"), std::string::npos);
    // The level line holds the code as typed, casa.
    EXPECT_NE(ReadFile(file).find("\ncasa\n"), std::string::npos);
}

TEST_F(CliToolTest, EveryHeaderChangeHasItsLineAndNoChangeNone) {
    struct Case {
        const char* what;
        QStringList edits;
        std::string out;
        std::string nameWritten;
    };
    const std::vector<Case> cases = {
        {"name emptied",
         {"--name", ""},
         "File name emptied: it is saved as No name! - 0:00\nSaved changes to file\n",
         "No name! - 0:00"},
        {"name of blanks only",
         {"--name", "   "},
         "File name emptied: it is saved as No name! - 0:00\nSaved changes to file\n",
         "No name! - 0:00"},
        {"name renamed",
         {"--name", "Other ", "--set", "first.top", "8"},
         "File name changed to: Other\nChanged: first.top from: 7 to: 8\nSaved changes to file\n",
         "Other"},
        {"the same name with blanks",
         {"--name", " Slot one "},
         "No changes; file left as it was.\n",
         "Slot one"},
        {"the same level", {"--level", "BVWC"}, "No changes; file left as it was.\n", "Slot one"},
    };
    for (const Case& c : cases) {
        const std::string original = CrLfSave("bvwc", kEntries);
        const QString file = Fixture(original);
        const ToolRun r = RunTool(QStringList{"edit", file} + c.edits + QStringList{"--no-backup"});
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.what;
        const std::string written = ReadFile(file);
        // An rfind at position 0 is a starts-with test: outputs beginning "No changes" take the
        // unchanged-file branch.
        if (c.out.rfind("No changes", 0) == 0) {
            EXPECT_EQ(written, original) << c.what;
        } else {
            // This reads the save name at byte 8 and needs an LF right after it. That holds only
            // if the written file puts the name straight after its first 8 bytes and ends lines
            // with LF.
            EXPECT_EQ(written.substr(8, c.nameWritten.size() + 1), c.nameWritten + "\n") << c.what;
        }
    }
}

// An edit with -o and no edits still writes the target. The target holds the core's composed
// bytes, not a copy of the input, so the CR LF endings become LF.
TEST_F(CliToolTest, EditWithoutEditsToAnotherFileWritesAsSaveWould) {
    const std::string original = CrLfSave("BVWC", kEntries);
    const QString file = Fixture(original);
    const QString out = Path("out.sav");
    const ToolRun r = RunTool({"edit", file, "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Saved changes to file\n");
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(original), OpenResult::Accepted);
    const std::string written = ReadFile(out);
    EXPECT_EQ(written, doc.ComposeAll());
    EXPECT_EQ(written.find('\r'), std::string::npos);
    // Unchanged values under a table keep their blanks; only the code is lowered.
    EXPECT_NE(written.find("other.count|  1  \n"), std::string::npos);
    // The input named by the first argument is left byte-identical when -o names another file.
    EXPECT_EQ(ReadFile(file), original);
}

// Only the -o target receives the new value; the input keeps its bytes.
TEST_F(CliToolTest, EditToAnotherFileLeavesTheOriginal) {
    const std::string original = CrLfSave("bvwc", kEntries);
    const QString file = Fixture(original);
    const QString out = Path("out.sav");
    const ToolRun r = RunTool({"edit", file, "--set", "other.count", "2", "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(file), original);
    EXPECT_NE(ReadFile(out).find("other.count|2\n"), std::string::npos);
}

// Each refusal must exit 1 and put its message on stderr. It must also leave the file
// byte-identical. Since --no-backup is not given, finding just one file in the directory shows
// that no backup or other file was written either.
TEST_F(CliToolTest, EditRefusalsWriteNothing) {
    struct Case {
        const char* what;
        std::string bytes;
        QStringList edits;
        std::string message;
    };
    // "emptied value" shows that once --set empties first.top, a later --set on it in the same run
    // is refused. "no level" shows that an unknown level code blocks any edit until a level is
    // chosen. The trailing LF in "9\n" is refused instead of being trimmed away.
    const std::vector<Case> cases = {
        {"refused file",
         std::string(8, '\1') + "a\nb\nc\nd\ne\nf\ng\n",
         {},
         "Not a valid Velmoria saved game file"},
        {"six lines", SixLines(), {}, "Not a valid Velmoria saved game file"},
        {"unknown name",
         CrLfSave("bvwc", kEntries),
         {"--set", "nope", "1"},
         "No entry named \"nope\""},
        {"no value", CrLfSave("bvwc", kEntries), {"--set", "saved", "1"}, "has no value to change"},
        {"emptied value",
         CrLfSave("bvwc", kEntries),
         {"--set", "first.top", "", "--set", "first.top", "2"},
         "has no value to change"},
        {"unknown level",
         CrLfSave("bvwc", kEntries),
         {"--level", "ZZZZ"},
         "Unknown level code \"ZZZZ\""},
        {"no level",
         CrLfSave("xyz", kEntries),
         {"--set", "first.top", "1"},
         "No level selected - please choose a level first."},
        {"bar in a value",
         CrLfSave("bvwc", kEntries),
         {"--set", "first.top", "v|w"},
         "Not changed: first.top - the character \"|\" (U+007C) cannot be stored in a value"},
        {"line break after a value, where trimming would take it",
         CrLfSave("bvwc", kEntries),
         {"--set", "first.top", "9\n"},
         "Not changed: first.top - the character U+000A cannot be stored in a save"},
        {"line break in a save name",
         CrLfSave("bvwc", kEntries),
         {"--name", "a\rb"},
         "File name not changed: the character U+000D cannot be stored in a save"},
        {"NUL ends the text early",
         CrLfSave("bvwc", kEntries) + std::string("\0", 1) + "tail|1\n",
         {"--set", "first.top", "1"},
         "the text ends at a NUL byte at byte"},
    };
    for (const Case& c : cases) {
        const QString file = Fixture(c.bytes);
        const ToolRun r = RunTool(QStringList{"edit", file} + c.edits);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(ReadFile(file), c.bytes) << c.what;
        // The fixture directory holds only the input file, so a count of 1 means nothing else was
        // created.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << c.what;
    }
}

// The tail is "\0lost|1\n", 1 + 7 = 8 bytes, which is the count check reports. It reports them at
// the offset where the text ends, and still exits 0.
TEST_F(CliToolTest, ANulThatEndsTheTextIsReportedAndDroppedOnlyWhenAsked) {
    const std::string text = CrLfSave("bvwc", kEntries);
    const std::string original = text + std::string("\0", 1) + "lost|1\n";
    const QString file = Fixture(original);
    const ToolRun check = RunTool({"check", file});
    ASSERT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find(": a NUL byte at offset " + std::to_string(text.size()) +
                             " ends the text; the 8 bytes from it on"),
              std::string::npos)
        << check.out;

    // Only --drop-after-nul lets an edit write such a file. The rewrite leaves out everything from
    // the NUL on, so a second check finds no NUL.
    const ToolRun edit = RunTool({"edit", file, "--drop-after-nul"});
    ASSERT_EQ(edit.exitCode, 0) << edit.err;
    EXPECT_EQ(ReadFile(file).find("lost"), std::string::npos);
    const ToolRun again = RunTool({"check", file});
    EXPECT_EQ(again.out.find("NUL"), std::string::npos) << again.out;
}

// An edit not told to drop what follows a NUL refuses the file for it, so
// it reads no further than the NUL: a file of 4 GiB less a byte that is
// mostly a hole is refused for the same reasons, with the same numbers, as
// a read of every byte would give, in a few MiB.
TEST_F(CliToolTest, EditRefusesAFileItWouldRefuseBeforeReadingItWhole) {
    // 64 << 10 KiB is 64 MiB, the highest peak a run may reach; kLargest is 2^32 - 1 = 4294967295
    // bytes.
    constexpr long kMostKib = 64 << 10;
    constexpr std::uint64_t kLargest = (std::uint64_t{1} << 32) - 1;
    const std::string text = CrLfSave("bvwc", kEntries);
    struct Case {
        const char* what;
        std::string head;
        std::uint64_t size;
        std::string message;
    };
    // The first message counts the bytes from the NUL to the end, so 4294967295 less the text's
    // length. The third case is a single byte larger, 2^32, and is refused on size alone.
    const Case cases[] = {
        {"a save, then a hole to 4 GiB less a byte", text, kLargest,
         ": the text ends at a NUL byte at byte " + std::to_string(text.size()) + "; the " +
             std::to_string(kLargest - text.size()) +
             " bytes from there on would not be kept (--drop-after-nul drops them)"},
        {"six lines, then the hole", SixLines(), kLargest,
         ": Not a valid Velmoria saved game file"},
        {"a save and a hole of 4 GiB", text, kLargest + 1, "The file is 4 GB or larger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = Fixture(c.head, "holed.sav");
        // Extending the file with truncate leaves the head as written and fills the rest with a
        // hole, so a 4 GiB file costs little disk.
        ASSERT_EQ(::truncate(file.toStdString().c_str(), static_cast<off_t>(c.size)), 0);
        const ToolRun r =
            RunToolBytes({"edit", file.toStdString(), "--set", "first.top", "8", "--no-backup"});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A peak above zero shows the run was measured at all, so the upper bound below means
        // something.
        EXPECT_GT(r.peakKib, 0);
        EXPECT_LT(r.peakKib, kMostKib);
        // Size and head are both checked against what was laid down, so the refused edit wrote
        // nothing.
        EXPECT_EQ(QFileInfo(file).size(), static_cast<qint64>(c.size));
        std::string head(c.head.size(), '\0');
        QFile read(file);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        ASSERT_EQ(read.read(head.data(), static_cast<qint64>(head.size())),
                  static_cast<qint64>(head.size()));
        EXPECT_EQ(head, c.head);
        // Each case removes its large file before the next one reuses the name.
        QFile::remove(file);
    }
}

// One target is an existing directory and one is in a folder that does not exist; both must fail
// and name the path. Neither may print the success line. The input and the directory must stay as
// they were.
TEST_F(CliToolTest, ASaveThatCannotBeWrittenIsAnErrorNamingTheFile) {
    const std::string original = CrLfSave("bvwc", kEntries);
    const QString file = Fixture(original);
    QDir(dir.path()).mkdir("taken");
    const QString directory = Path("taken");
    const QString missingFolder = Path("gone/out.sav");
    for (const QString& target : {directory, missingFolder}) {
        const ToolRun r = RunTool({"edit", file, "--set", "first.top", "8", "-o", target});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("Cannot create file \"" + target.toStdString() + "\""),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("Saved changes to file"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(file), original);
    EXPECT_TRUE(QFileInfo(directory).isDir());
}

// Identical files give exit 0 and no output.
TEST_F(CliToolTest, DiffReportsEachDifferenceAndItsExitCode) {
    const QString a = Fixture(CrLfSave("bvwc", kEntries), "a.sav");
    EXPECT_EQ(RunTool({"diff", a, a}).exitCode, 0);
    EXPECT_EQ(RunTool({"diff", a, a}).out, "");

    std::vector<std::string> changed = kEntries;
    // This is set before the erase below, while index 4 is still the "9" entry; erasing first
    // would shift the "9" to index 3 and make index 4 the "flag|" line.
    changed[4] = "saved.Global.rank|10"; // the second of two same-named entries
    changed.erase(changed.begin() + 1);
    changed.push_back("other.extra|1");
    // The second file also changes the level code and the save name, so each kind of difference
    // gets a line. Any difference makes diff exit 1. Each line names the table an entry sits
    // under.
    const QString b = Fixture(CrLfSave("cabh", changed, "Slot two"), "b.sav");
    const ToolRun r = RunTool({"diff", a, b});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "save name: \"Slot one\" -> \"Slot two\"\n"
              "level: bvwc (Amberfall - Clocktower Yard) -> cabh (Wyrmhaven - Bell Harbour)\n"
              "removed: env|x\n"
              "changed: saved / saved.Global.rank: \"9\" -> \"10\"\n"
              "added: other / other.extra = 1\n");
}

TEST_F(CliToolTest, CheckAcceptsAndRefuses) {
    EXPECT_EQ(RunTool({"check", Fixture(CrLfSave("bvwc", kEntries))}).exitCode, 0);
    // SAMPLE_SAVE comes from the build as the path of a sample save.
    EXPECT_EQ(RunTool({"check", QStringLiteral(SAMPLE_SAVE)}).exitCode, 0);
    // Seven NUL bytes are too short to be a save and are refused.
    const ToolRun shortFile = RunTool({"check", Fixture(std::string(7, '\0'))});
    EXPECT_EQ(shortFile.exitCode, 1);
    EXPECT_NE(shortFile.err.find("Not a valid Velmoria saved game file"), std::string::npos);
    const ToolRun missing = RunTool({"check", Path("none.sav")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Cannot open file \"" + Path("none.sav").toStdString() + "\". "),
              std::string::npos)
        << missing.err;
}

// check and get read a save in pieces of 256 KiB; a line break, a CR LF
// pair or the level line cut by a piece's end must count as in one read.
TEST_F(CliToolTest, CheckAndGetReadBigSavesAsWholeFiles) {
    // kPiece is 2^18 = 262144 bytes. In each case with atCut, filler entries come first, then a
    // run of 'f' that extends the last line's name. That puts atCut's final byte at byte 262143
    // and starts next at the next piece. "CR at the cut, then an empty line" counts 3 lines
    // because the lone CR and then CR LF each end a line.
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    struct Case {
        const char* what;
        std::string name;  // the save name
        std::string level; // the level code
        std::string atCut; // written so that it ends the piece's last byte
        std::string next;  // the first bytes of the next piece
        std::size_t lines; // entry lines the save then holds
        bool unknownLevel;
    };
    const Case cases[] = {
        {"CR LF across the cut", "Slot one", "bvwc", "f|1\r", "\nafter|2\r\n", 2, false},
        {"lone CR at the cut", "Slot one", "bvwc", "f|1\r", "after|2\r\n", 2, false},
        {"LF at the cut", "Slot one", "bvwc", "f|1\n", "after|2\n", 2, false},
        {"CR at the cut, then an empty line", "Slot one", "bvwc", "f|1\r", "\r\nafter|2", 3, false},
        {"level line in the second piece", std::string(kPiece, 'n'), "nowhere", "", "", 0, true},
    };
    for (const Case& c : cases) {
        std::string bytes = CrLfSave(c.level, {}, c.name);
        std::size_t entries = 0;
        if (!c.atCut.empty()) {
            for (; bytes.size() < kPiece - 100; ++entries) {
                bytes += "e" + std::to_string(entries) + "|" + std::to_string(entries % 7) + "\r\n";
            }
            bytes += std::string(kPiece - bytes.size() - c.atCut.size(), 'f') + c.atCut + c.next;
            // This is the equality that proves atCut ends the first piece exactly.
            ASSERT_EQ(bytes.size(), kPiece + c.next.size()) << c.what;
        }
        const std::size_t nulAt = bytes.size();
        // The explicit length of 9 is needed: a literal with a NUL inside would otherwise stop at
        // it. The "tail" entry after it must then be unreadable to get.
        bytes += std::string("\0tail|1\n", 9);
        const QString file = Fixture(bytes);
        const ToolRun check = RunTool({"check", file});
        ASSERT_EQ(check.exitCode, 0) << c.what << ": " << check.err;
        std::string expected = file.toStdString() + ": a valid saved game, " +
                               std::to_string(entries + c.lines) + " entries\n";
        if (c.unknownLevel) {
            expected += file.toStdString() + ": unknown level code \"" + c.level +
                        "\"; the editor asks for a level before saving\n";
        }
        expected += file.toStdString() + ": a NUL byte at offset " + std::to_string(nulAt) +
                    " ends the text; the 9 bytes from it on are not read, and saving leaves "
                    "them out\n";
        EXPECT_EQ(check.out, expected) << c.what;
        if (!c.atCut.empty()) {
            const ToolRun get = RunTool({"get", file, "after"});
            EXPECT_EQ(get.out, "2\n") << c.what << ": " << get.err;
            EXPECT_EQ(RunTool({"get", file, "tail"}).exitCode, 1) << c.what;
        }
    }
}

// check, show and get read a named save the way VELMORIA_SCAN_READ asks.
// Mapped, the file's pages count in the tool's memory as it reads them;
// through a buffer they never do, so the two peaks tell which way was
// taken. Any other word is refused rather than read as one of them.
TEST_F(CliToolTest, ScanReadingTakesTheWayAsked) {
    // The save grows past 48 << 20 = 50331648 bytes under one table. The last entry comes after
    // all of them, so get must scan the whole file.
    std::string bytes = CrLfSave("bvwc", {"Table|t"});
    for (int i = 0; bytes.size() < (48u << 20); ++i) {
        bytes += "t.entry" + std::to_string(i) + "|" + std::to_string(i % 10) + "\r\n";
    }
    bytes += "last|9\r\n";
    const QString file = Fixture(bytes);
    const double fileKib = static_cast<double>(bytes.size()) / 1024;
    // Swapping with an empty string frees this process's copy of the bytes. That matters because a
    // child's peak starts from what this process holds.
    std::string().swap(bytes);
    const std::string path = file.toStdString();
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"check", {"check", path}},
        {"show", {"show", path}},
        {"show --json", {"show", "--json", path}},
        {"get of the last entry", {"get", path, "last"}},
    };
    // A child's peak starts at this process's own at its start; start it
    // from what this process holds now. What a child that reads nothing
    // shows is the floor below which no peak is seen (a sanitized test
    // holds hundreds of megabytes).
    const auto peakOf = [](const std::vector<std::string>& args) {
        // Writing 5 to clear_refs resets this process's peak resident size to its current one, so
        // the next child starts from there.
        std::ofstream("/proc/self/clear_refs") << "5";
        return RunToolBytes(args, {}, "/dev/null");
    };
    // A child that only prints its version reads no file; its peak is the floor that any run sits
    // on.
    const long floorKib = peakOf({"--version"}).peakKib;
    // If the floor is above half the file's size, the measurement can't tell the two ways apart,
    // so the test is skipped.
    if (static_cast<double>(floorKib) > 0.5 * fileKib) {
        GTEST_SKIP() << "a child's peak memory here starts at " << floorKib
                     << " KiB, this process's own, which hides a mapped file of " << fileKib
                     << " KiB";
    }
    for (const Case& c : cases) {
        long peakKib[2] = {};
        for (int way = 0; way < 2; ++way) {
            // Way 0 asks for mapped reading and way 1 for buffered reading; ScopedEnv holds the
            // variable only for this run.
            const ScopedEnv reading("VELMORIA_SCAN_READ", way == 0 ? "mapped" : "buffered");
            const ToolRun r = peakOf(c.args);
            ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
            peakKib[way] = r.peakKib;
        }
        // Mapping must raise the peak by at least three quarters of the file. For the roughly 48
        // MiB file that is about 36 MiB above the buffered run.
        EXPECT_GT(static_cast<double>(peakKib[0] - peakKib[1]), 0.75 * fileKib)
            << c.what << ": mapped " << peakKib[0] << " KiB, buffered " << peakKib[1]
            << " KiB, the file " << fileKib << " KiB";
    }
    // A near miss such as "map" must exit 1 with nothing on stdout, not fall back to either way.
    const ScopedEnv mistyped("VELMORIA_SCAN_READ", "map");
    const ToolRun refused = RunTool({"check", file});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(
        refused.err.find("VELMORIA_SCAN_READ is \"map\"; it takes \"mapped\" or \"buffered\""),
        std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
}

// No fixture is needed: parsing fails or help prints before any file named "a" is read. Usage
// errors exit 2, apart from the exit 1 used for file errors.
TEST(CliUsage, UsageErrorsExitTwoAndHelpExitsZero) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* shows;
    };
    const std::vector<Case> cases = {
        {{}, 2, "Usage:"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"show"}, 2, "Usage: velmoria-save show [--json] FILE"},
        {{"get", "a"}, 2, "missing NAME"},
        {{"edit", "a", "--set", "x"}, 2, "needs NAME and VALUE"},
        {{"edit", "a", "--bogus"}, 2, "unknown option"},
        {{"--help"}, 0, "Commands:"},
        {{"edit", "--help"}, 0, "Usage: velmoria-save edit FILE"},
    };
    for (const Case& c : cases) {
        const ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_NE((r.out + r.err).find(c.shows), std::string::npos)
            << c.args.join(' ').toStdString() << ": " << r.out << r.err;
    }
}

// A save another program cuts short while show is still printing it (show
// waits on a full pipe the test does not read): the tool never dies of the
// mapped pages gone, and never reports success for what it could not read.
TEST_F(CliToolTest, ASaveCutShortWhileShownIsNeverPassedOffAsRead) {
    std::string bytes = CrLfSave("bvwc", {"Table|t"});
    std::string listing = "Save name: Slot one\nLevel: bvwc\n[t]\n";
    for (int i = 0; bytes.size() < (40u << 20); ++i) {
        const std::string name = "t.entry" + std::to_string(i);
        bytes += name + "|" + std::to_string(i) + "\r\n";
    }
    const QString file = Fixture(bytes);
    // Its stdout is not read until the end, so once the pipe fills, show blocks mid-listing with
    // the file still in use.
    QProcess p;
    p.start(QStringLiteral(VELMORIA_SAVE_TOOL), {QStringLiteral("show"), file});
    ASSERT_TRUE(p.waitForStarted());
    // Until it waits on the pipe: its state is sleeping and its CPU time stops.
    const QString stat = QStringLiteral("/proc/%1/stat").arg(p.processId());
    QByteArray last;
    // The loop polls every 20 ms for up to 200 rounds, about 4 s. In the split stat fields, index
    // 2 is the state and index 13 the user CPU time. The loop stops once the state is S and state
    // plus time match the previous sample. If that never happens, the test goes on anyway.
    for (int round = 0; round < 200; ++round) {
        QThread::msleep(20);
        QFile f(stat);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> fields = f.readAll().split(' ');
        const QByteArray now = fields.value(2) + fields.value(13);
        if (fields.value(2) == "S" && now == last) {
            break;
        }
        last = now;
    }
    // Shrinking the file to 1 MiB under the running tool removes the pages past that point.
    ASSERT_TRUE(QFile::resize(file, 1 << 20));
    ASSERT_TRUE(p.waitForFinished(60000));
    // A normal exit means no signal ended the tool when it touched the removed pages.
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    const QByteArray err = p.readAllStandardError();
    // Both outcomes are allowed: exit 0 only if everything had already been read, else exit 1 with
    // the cut-short message.
    if (p.exitCode() == 0) {
        // Everything had been read before the cut: then all of it is printed.
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        // More than 30 MiB of listing shows the whole 40 MiB save was printed, not just the first
        // MiB.
        EXPECT_GT(p.readAllStandardOutput().size(), 30 << 20);
    } else {
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(err.contains("cut short by another program")) << err.toStdString();
    }
}

} // namespace
