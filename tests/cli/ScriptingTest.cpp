// velmoria-save as scripts drive it: where help and options may stand, what
// diff calls a difference, write errors, "-", file names that are not UTF-8,
// edits that change nothing, and the extra commands and reports.

#include "document/LevelTable.h"
#include "document/SaveDocument.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace velmoria;
using namespace velmoria::testing;

namespace {

const std::vector<std::string> kEntries = {
    "first.top|7", "Table|saved", "saved.a|1", "saved.b|2", "saved.c|3", "Table|other", "other.x|9",
};

// Fixture helpers built on ToolTest's temporary `dir`. Every path is kept as raw bytes, so a name
// holding a byte such as 0xff reaches the tool unchanged.
class ScriptingTest : public ToolTest {
protected:
    // Paths as bytes, so names need not be UTF-8.
    std::string Path(const std::string& name) const {
        // Only the folder goes through QString. The name is appended as bytes, so it is never
        // re-encoded.
        return dir.path().toStdString() + "/" + name;
    }
    // Writing to a name that already exists overwrites it. The help test relies on this to restore
    // a.sav before each case.
    std::string Fixture(const std::string& bytes, const std::string& name = "a.sav") {
        const std::string path = Path(name);
        // EXPECT rather than ASSERT: a failed write is reported, but the path is still returned
        // and the test goes on.
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    static std::string Read(const std::string& path) { return ReadFile(path); }
    // True for any kind of entry that stat can reach. The dash test uses it to prove that "-" was
    // never created as a file.
    static bool Exists(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    // Every name in the folder, as bytes.
    std::vector<std::string> Files() const {
        // Used to count what is left in the folder after an edit, such as temporary or backup
        // files.
        std::vector<std::string> names;
        DIR* d = ::opendir(dir.path().toStdString().c_str());
        // Checking for null first means a folder that cannot be opened gives an empty list, not a
        // crash.
        for (dirent* e; d != nullptr && (e = ::readdir(d)) != nullptr;) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        if (d != nullptr) {
            ::closedir(d);
        }
        return names;
    }
};

// Reads the bytes into the core and writes them back out. The result is empty when the level index
// is negative. The diff test compares these results to work out whether two saves write the same
// bytes.
std::string Composed(const std::string& bytes) {
    SaveDocument doc;
    EXPECT_EQ(doc.OpenBytes(bytes), OpenResult::Accepted);
    return doc.LevelIndex() < 0 ? std::string() : doc.ComposeAll();
}

// "--help" and "-h" are data when they stand as a value, a file name, or anything after "--". Only
// in an option's place do they print usage.
TEST_F(ScriptingTest, HelpOnlyWhereAnOptionCanStand) {
    std::vector<std::string> entries = kEntries;
    // Entries really named --help and -h, so get must look them up instead of printing help.
    entries.push_back("--help|found");
    entries.push_back("-h|short");
    const std::string original = CrLfSave("bvwc", entries);
    const std::string file = Fixture(original);
    // This name starts with "-", so it can only be given after "--". The case "show -dash.sav"
    // must exit 2.
    const std::string dash = Fixture(original, "-dash.sav");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;     // what standard output starts with
        std::string written; // a line the save must hold afterwards, or empty
    };
    // Most cases exit 0, either treating help words as data or printing a command's usage. The
    // last four are usage errors that must exit 2: a dash-led name without "--", a repeated
    // --json, an extra argument to levels, and get without a key.
    const std::vector<Case> cases = {
        {{"edit", file, "--set", "saved.a", "-h"},
         0,
         "Changed: saved.a from: 1 to: -h\n",
         "saved.a|-h\n"},
        {{"edit", file, "--name", "--help"},
         0,
         "File name changed to: --help\nSaved changes",
         "\0--help\n"},
        {{"edit", file, "--set", "saved.b", "--", "-o", Path("x.sav")}, 0, "Changed: saved.b", ""},
        {{"get", file, "--", "--help"}, 0, "found\n", ""},
        {{"get", "--", file, "-h"}, 0, "short\n", ""},
        {{"get", file, "--help"}, 0, "Usage: velmoria-save get", ""},
        {{"edit", file, "-h", "--set", "saved.a", "5"}, 0, "Usage: velmoria-save edit", ""},
        {{"show", "--", dash}, 0, "Save name: Slot one\n", ""},
        {{"check", "--", dash}, 0, dash + ": a valid saved game", ""},
        {{"get", "--", dash, "first.top"}, 0, "7\n", ""},
        {{"diff", "--", dash, dash}, 0, "", ""},
        {{"tasks", "--", dash}, 0, "Tasks from:", ""},
        {{"edit", "--set", "saved.c", "4", "--", dash}, 0, "Changed: saved.c", ""},
        {{"show", "-dash.sav"}, 2, "", ""},
        {{"show", file, "--json", "--json"}, 2, "", ""},
        {{"levels", "extra"}, 2, "", ""},
        {{"get", file}, 2, "", ""},
    };
    // Before each case, a.sav is rewritten to the original, so an edit in one case cannot change
    // the next. -dash.sav is not reset.
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            shown += a + " ";
        }
        // The trace shows the whole command line of the failing case.
        SCOPED_TRACE(shown);
        Fixture(original);
        // The tool runs with the temporary folder as its working directory.
        const ToolRun r = RunToolBytes(c.args, {}, {}, dir.path().toStdString());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
        // Every usage error must also print usage on standard error.
        if (c.exitCode == 2) {
            EXPECT_NE(r.err.find("Usage: velmoria-save"), std::string::npos) << r.err;
        }
        // When standard output starts with "Usage:", help ran. In that case the edit that followed
        // it, as in "edit file -h --set ...", must not have touched the file.
        if (r.out.rfind("Usage:", 0) == 0) {
            EXPECT_EQ(Read(file), original) << "help must write nothing";
        }
        if (!c.written.empty()) {
            EXPECT_NE(Read(file).find(c.written.front() == '\0' ? c.written.substr(1) : c.written),
                      std::string::npos);
        }
    }
    // -dash.sav is written only by the "--set saved.c 4 -- dash" case, so that edit is checked
    // once, after the loop.
    EXPECT_EQ(Read(dash).find("saved.c|4\n") != std::string::npos, true);
}

// Exit 0 exactly when the two saves write the same bytes.
TEST_F(ScriptingTest, DiffCountsOrderAsADifference) {
    // The first save is always kEntries; each case gives the second save's lines and the exact
    // report diff must print.
    struct Case {
        const char* what;
        std::vector<std::string> b;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"same", kEntries, ""},
        {"two entries swapped",
         {"first.top|7", "Table|saved", "saved.b|2", "saved.a|1", "saved.c|3", "Table|other",
          "other.x|9"},
         "moved: saved / saved.a from line 10 to line 11\n"},
        {"a table moved in front",
         {"first.top|7", "Table|other", "other.x|9", "Table|saved", "saved.a|1", "saved.b|2",
          "saved.c|3"},
         "moved: other from line 13 to line 9\n"
         "moved: other / other.x from line 14 to line 10\n"},
        {"into another table",
         {"Table|saved", "saved.a|1", "saved.b|2", "saved.c|3", "Table|other", "other.x|9",
          "first.top|7"},
         "removed: first.top = 7\n"
         "added: other / first.top = 7\n"},
        {"moved and changed",
         {"first.top|7", "Table|saved", "saved.b|2", "saved.c|3", "saved.a|5", "Table|other",
          "other.x|9"},
         "moved: saved / saved.a from line 10 to line 12\n"
         "changed: saved / saved.a: \"1\" -> \"5\"\n"},
        {"added in front, the rest in order",
         {"new|1", "first.top|7", "Table|saved", "saved.a|1", "saved.b|2", "saved.c|3",
          "Table|other", "other.x|9"},
         "added: new = 1\n"},
        {"removed, the rest in order",
         {"first.top|7", "Table|saved", "saved.a|1", "saved.c|3", "Table|other", "other.x|9"},
         "removed: saved / saved.b = 2\n"},
    };
    const std::string a = Fixture(CrLfSave("bvwc", kEntries), "a.sav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bBytes = CrLfSave("bvwc", c.b);
        const std::string b = Fixture(bBytes, "b.sav");
        const ToolRun r = RunToolBytes({"diff", a, b});
        EXPECT_EQ(r.out, c.out);
        // Exit 1 exactly when the written bytes differ. Every case but "same" differs, because
        // order counts.
        EXPECT_EQ(r.exitCode, Composed(CrLfSave("bvwc", kEntries)) == Composed(bBytes) ? 0 : 1);
    }
}

TEST_F(ScriptingTest, DiffSeesAnEntryMovedToAnotherTableOfTheSameName) {
    const std::string a =
        Fixture(CrLfSave("bvwc", {"Table|t", "t.x|1", "Table|t", "t.y|2"}), "a.sav");
    const std::string b =
        Fixture(CrLfSave("bvwc", {"Table|t", "Table|t", "t.x|1", "t.y|2"}), "b.sav");
    const ToolRun r = RunToolBytes({"diff", a, b});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "moved: t / t.x from line 9 to line 10\n");
}

TEST_F(ScriptingTest, DiffExitsTwoWhenAFileCannotBeCompared) {
    const std::string good = Fixture(CrLfSave("bvwc", kEntries), "good.sav");
    // Eight 0x01 bytes where the 8-byte prefix must hold zero words, then seven lines, so the file
    // is refused.
    const std::string refused = Fixture(std::string(8, '\1') + "a\nb\nc\nd\ne\nf\ng\n", "bad.sav");
    // A folder, which diff must refuse because it is not a regular file.
    QDir(dir.path()).mkdir("folder");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"diff", good, Path("missing.sav")}, "No such file or directory"},
        {{"diff", refused, good}, "Not a valid Velmoria saved game file"},
        {{"diff", good, Path("folder")}, "Not a regular file"},
        {{"diff", "-", "-"}, "standard input can be only one"},
    };
    for (const Case& c : cases) {
        // The second path names the case.
        SCOPED_TRACE(c.args[2]);
        // Every case gets a save on standard input, but only "-" "-" reads it, and it is refused
        // because standard input can be read only once.
        const ToolRun r = RunToolBytes(c.args, CrLfSave("bvwc", kEntries));
        EXPECT_EQ(r.exitCode, 2);
        // Nothing reaches standard output, even when the first file was read without trouble.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST_F(ScriptingTest, AWriteErrorOnStandardOutputExitsOne) {
    const std::string file = Fixture(CrLfSave("bvwc", kEntries));
    const std::string other = Fixture(CrLfSave("casa", kEntries), "b.sav");
    // Every command that prints, including --version and help, must notice a failed write.
    const std::vector<std::vector<std::string>> cases = {
        {"show", file},
        {"show", "--json", file},
        {"get", file, "first.top"},
        {"get", "--json", file, "first.top"},
        {"diff", file, other},
        {"diff", "--json", file, other},
        {"check", file},
        {"levels"},
        {"tasks", file},
        {"edit", file, "--set", "saved.a", "2", "-o", "-"},
        {"--version"},
        {"--help"},
        {"show", "--help"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        // Standard output goes to /dev/full, where every write fails with "No space left on
        // device".
        const ToolRun r = RunToolBytes(args, {}, "/dev/full");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("cannot write to standard output: No space left on device"),
                  std::string::npos)
            << r.err;
    }
    // The edit with "-o -" sent its bytes to standard output, so the file itself stays as it was
    // even though that write failed.
    EXPECT_EQ(Read(file), CrLfSave("bvwc", kEntries));
}

TEST_F(ScriptingTest, DashIsStandardInputAndOutput) {
    const std::string bytes = CrLfSave("bvwc", kEntries);
    const std::string file = Fixture(bytes);
    const std::string cwd = dir.path().toStdString();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
    // The expected output of "show -" is taken from running show on the same bytes given as a
    // file.
    const std::vector<Case> cases = {
        {{"show", "-"}, 0, RunToolBytes({"show", file}).out},
        {{"get", "-", "saved.b"}, 0, "2\n"},
        {{"check", "-"}, 0, "standard input: a valid saved game, 7 entries\n"},
        {{"diff", "-", file}, 0, ""},
        {{"edit", file, "--set", "saved.a", "8", "-o", "-"}, 0, ""},
        {{"edit", "-", "--set", "saved.a", "8", "-o", Path("out.sav")},
         0,
         "Changed: saved.a from: 1 to: 8\nSaved changes to file\n"},
        {{"edit", "-", "--set", "saved.a", "8"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // Every case is fed the same bytes on standard input and runs in the temporary folder.
        const ToolRun r = RunToolBytes(c.args, bytes, {}, cwd);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // With "-o -", standard output carries the saved bytes and the messages go to standard
        // error. The expected bytes come from the same edit done in the core: index 2 is saved.a,
        // after first.top (0) and Table|saved (1).
        if (c.args.back() == "-" && c.args[0] == "edit") {
            SaveDocument doc;
            ASSERT_EQ(doc.OpenBytes(bytes), OpenResult::Accepted);
            ASSERT_TRUE(doc.CommitValue(2, "8"));
            EXPECT_EQ(r.out, doc.ComposeAll());
            EXPECT_EQ(r.err, "Changed: saved.a from: 1 to: 8\nSaved changes to file\n");
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        // "-" must never be taken as a file name in the working directory.
        EXPECT_FALSE(Exists(Path("-")));
    }
    EXPECT_NE(Read(Path("out.sav")).find("saved.a|8\n"), std::string::npos);
    // Every edit went to standard output or to out.sav, so a.sav is unchanged.
    EXPECT_EQ(Read(file), bytes);
}

TEST_F(ScriptingTest, FileNamesThatAreNotUtf8AreUsedAsGiven) {
    const std::string bytes = CrLfSave("bvwc", kEntries);
    const std::string bad = Fixture(bytes, "bad\xff.sav");
    const std::string out = Path("o\xff.sav");

    ToolRun r = RunToolBytes({"check", bad});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // In messages, the 0xff byte is printed as the four characters \xff.
    EXPECT_EQ(r.out, Path("bad") + "\\xff.sav: a valid saved game, 7 entries\n");

    r = RunToolBytes({"edit", bad, "--set", "saved.a", "4", "-o", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(Read(out).find("saved.a|4\n"), std::string::npos);
    // The output file gets exactly the bytes given, not a name where 0xff was replaced by the
    // UTF-8 replacement character.
    EXPECT_FALSE(Exists(Path("o\xef\xbf\xbd.sav")));

    // The same safe save as any other name: a second name of the file sees the edit.
    const std::string link = Path("link\xfe.sav");
    // A hard link shares the file's inode. Reading the edit back through it shows that the save
    // rewrote the file in place rather than replacing it with a new one.
    ASSERT_EQ(::link(bad.c_str(), link.c_str()), 0);
    r = RunToolBytes({"edit", bad, "--set", "saved.b", "5"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(Read(bad).find("saved.b|5\n"), std::string::npos);
    EXPECT_EQ(Read(link), Read(bad));
    ASSERT_EQ(::unlink(link.c_str()), 0);
    // Two names remain: bad\xff.sav and o\xff.sav.
    EXPECT_EQ(Files().size(), 2u) << "no temporary file is left behind";

    // The folder "no<tab>dir" does not exist. The tab in its name is escaped as \t in the message.
    r = RunToolBytes({"edit", bad, "--set", "saved.a", "6", "-o", Path("no\tdir/x.sav")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot create file \"" + Path("no") + "\\tdir/x.sav\"."),
              std::string::npos)
        << r.err;

    // A missing file whose name holds both a high byte and a tab; both are escaped in the message.
    r = RunToolBytes({"show", Path("gone\xfe\t.sav")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot open file \"" + Path("gone") + "\\xfe\\t.sav\". No such file"),
              std::string::npos)
        << r.err;
}

TEST_F(ScriptingTest, AnEditThatChangesNothingWritesNothing) {
    const std::string original = CrLfSave("bvwc", kEntries, "Slot one");
    // Each case asks for what the save already holds: a value matching once blanks are trimmed,
    // the level code in another case, the name with blanks around it, or all of these at once.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--set", "saved.a", "1"},
        {"--set", "saved.a", "  1\t"},
        {"--level", "BVWC"},
        {"--name", " Slot one "},
        {"--set", "saved.a", "1", "--level", "bvwc", "--name", "Slot one"},
    };
    for (const std::vector<std::string>& edits : cases) {
        SCOPED_TRACE(edits.empty() ? std::string("no edits") : edits[0] + " " + edits.back());
        const std::string file = Fixture(original);
        struct stat before {};
        // The inode is noted so the check below can prove the file was neither replaced nor
        // rewritten.
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        std::vector<std::string> args = {"edit", file};
        args.insert(args.end(), edits.begin(), edits.end());
        const ToolRun r = RunToolBytes(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "No changes; file left as it was.\n");
        // Byte-identical, so the CR LF line breaks were not turned into anything else.
        EXPECT_EQ(Read(file), original); // CR LF breaks and all
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(before.st_ino, after.st_ino);
        // Only a.sav remains, so no temporary or backup file was made.
        EXPECT_EQ(Files().size(), 1u);
    }
    // A real change is still written.
    const std::string file = Fixture(original);
    const ToolRun r = RunToolBytes({"edit", file, "--set", "saved.a", "2"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(Read(file).find("saved.a|2\n"), std::string::npos);
}

// Names and values holding " = ", a tab, a quote, leading blanks or control bytes are quoted and
// escaped. High bytes such as 0xe9 and 0xff are shown as they are.
TEST_F(ScriptingTest, ShowEscapesWhatCouldBeMisread) {
    const std::vector<std::string> entries = {
        "plain|v",  "a = b|c", "tab\there|x", "k|v = w",         "\"quoted|1",
        "  lead|2", "Table|t", "t.bell|\x07", "t.high\xe9|\xff",
    };
    const ToolRun r = RunToolBytes({"show", Fixture(CrLfSave("bvwc", entries, "Name\x1b[31m"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The ESC byte in the save name comes out as \x1b. Table t has a line of its own, and its
    // entries are indented by two spaces.
    EXPECT_EQ(r.out, "Save name: \"Name\\x1b[31m\"\n"
                     "Level: bvwc (Amberfall - Clocktower Yard)\n"
                     "plain = v\n"
                     "\"a = b\" = c\n"
                     "\"tab\\there\" = x\n"
                     "k = \"v = w\"\n"
                     "\"\\\"quoted\" = 1\n"
                     "\"  lead\" = 2\n"
                     "t\n"
                     "  t.bell = \"\\x07\"\n"
                     "  t.high\xe9 = \xff\n");
}

// Long lines are tested for bytes that call for quoting many bytes at a
// time: a control byte at any offset of a name or a value must still be
// escaped, and bytes from 0x80 up still shown as they are.
TEST_F(ScriptingTest, ShowEscapesABadByteAtAnyOffsetOfALongLine) {
    // Each of four bytes is placed at every one of 40 offsets, once in a name and once in a value:
    // 320 entries. After them come 40 entries with a high byte.
    std::vector<std::string> entries;
    for (const char bad : {'\x01', '\x1f', '\x7f', '\t'}) {
        for (std::size_t at = 0; at < 40; ++at) {
            std::string text(40, 'n');
            text[at] = bad;
            entries.push_back(text + "|v");
            entries.push_back("k|" + text);
        }
    }
    for (std::size_t at = 0; at < 40; ++at) {
        std::string high(40, 'h');
        high[at] = '\xe9';
        entries.push_back(high + "|" + high);
    }
    const ToolRun r = RunToolBytes({"show", Fixture(CrLfSave("bvwc", entries, "Name"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> shown;
    // Splits the output at each line break. The first two lines are the save name and the level.
    for (std::size_t pos = 0; pos < r.out.size();) {
        const std::size_t end = r.out.find('\n', pos);
        shown.push_back(r.out.substr(pos, end - pos));
        pos = end + 1;
    }
    // Plus two for the "Save name" and "Level" lines.
    ASSERT_EQ(shown.size(), entries.size() + 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& line = shown[i + 2];
        const std::string& entry = entries[i];
        if (entry.find('\xe9') != std::string::npos) {
            // A high-byte entry is printed unchanged. Its name is the first 40 bytes, the "|" at
            // offset 40 is skipped, and the value follows.
            const std::string plain = entry.substr(0, 40) + " = " + entry.substr(41);
            EXPECT_EQ(line, plain) << "entry " << i;
            continue;
        }
        // Value cases start with "k|". For them only the value is quoted, so the line starts with
        // k and ends with a quote.
        const bool inName = entry.rfind("k|", 0) != 0;
        // No raw control byte remains, and only the field that holds one is quoted.
        EXPECT_EQ(line.find_first_of("\x01\x1f\x7f\t"), std::string::npos) << "entry " << i;
        EXPECT_EQ(line.front() == '"', inName) << "entry " << i << ": " << line;
        EXPECT_EQ(line.back() == '"', !inName) << "entry " << i << ": " << line;
    }
}

TEST_F(ScriptingTest, CheckSaysWhyAndWhatItPassesOver) {
    struct Case {
        const char* file;
        int exitCode;
        std::string says;
    };
    // Refused files exit 1 with the reason on standard error. Accepted files, including those
    // where something was passed over (an unknown level, a late NUL), exit 0 with the note on
    // standard output.
    const std::vector<Case> cases = {
        {"empty.sav", 1,
         "Not a valid Velmoria saved game file: shorter than the 8-byte prefix (0 bytes)"},
        {"seven-bytes.sav", 1, "shorter than the 8-byte prefix (7 bytes)"},
        {"first-word-1.sav", 1, "the first prefix word is not zero"},
        {"second-word-1.sav", 1, "the second prefix word is not zero"},
        {"prefix-only.sav", 1, "fewer than seven lines (0 lines)"},
        {"six-lines.sav", 1, "fewer than seven lines (6 lines)"},
        {"six-lines-then-nul.sav", 1, "fewer than seven lines (6 lines)"},
        {"unknown-level.sav", 0, "unknown level code \""},
        {"nul-late.sav", 0, "a NUL byte at offset "},
        {"seven-lines.sav", 0, "a valid saved game, 0 entries\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // VELMORIA_BADINPUT_DIR is set by the build and holds the prepared bad files.
        const ToolRun r =
            RunToolBytes({"check", std::string(VELMORIA_BADINPUT_DIR) + "/" + c.file});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE((c.exitCode == 0 ? r.out : r.err).find(c.says), std::string::npos)
            << r.out << r.err;
    }
    const ToolRun clean = RunToolBytes({"check", Fixture(CrLfSave("bvwc", kEntries))});
    // "7 entries" counts the two Table lines as well, since kEntries has seven lines.
    EXPECT_EQ(clean.out, Path("a.sav") + ": a valid saved game, 7 entries\n");
}

TEST(ScriptingCommands, LevelsListsEveryCodeWithItsTitle) {
    const ToolRun r = RunToolBytes({"levels"});
    ASSERT_EQ(r.exitCode, 0);
    std::string expected;
    // One line per row of the level table, in table order: the code, a tab, then the title.
    for (int i = 0; i < kLevelCount; ++i) {
        expected += std::string(LevelCodes[static_cast<std::size_t>(i)]) + "\t" +
                    std::string(LevelTitles[static_cast<std::size_t>(i)]) + "\n";
    }
    EXPECT_EQ(r.out, expected);
}

TEST(ScriptingCommands, VersionAndEveryHelpWithAnExample) {
    const ToolRun version = RunToolBytes({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("velmoria-save ", 0), 0u) << version.out;
    // Something must follow "velmoria-save ", so the version is not empty.
    EXPECT_GT(version.out.size(), std::string("velmoria-save \n").size());
    for (const char* command :
         {"show", "get", "edit", "diff", "check", "tasks", "levels", "saves"}) {
        SCOPED_TRACE(command);
        const ToolRun r = RunToolBytes({command, "--help"});
        EXPECT_EQ(r.exitCode, 0);
        // Each command's help must have an Examples section whose first example uses that same
        // command.
        const std::size_t examples =
            r.out.find("\nExamples:\n  velmoria-save " + std::string(command));
        EXPECT_NE(examples, std::string::npos) << r.out;
    }
    for (const char* command : {"show", "get", "diff"}) {
        EXPECT_NE(RunToolBytes({command, "-h"}).out.find("Windows-1252"), std::string::npos);
    }
}

TEST(ScriptingCommands, BashCompletionOffersCommandsOptionsAndLevelCodes) {
    const QString framework = QStringLiteral("/usr/share/bash-completion/bash_completion");
    // Skips the test rather than failing it when the completion framework is missing.
    if (!QFileInfo::exists(framework)) {
        GTEST_SKIP() << "bash-completion is not installed (scripts/install-deps installs it)";
    }
    // Completes the words given, the last one being completed.
    const QString script = QStringLiteral(
        "source \"$1\"; source \"$2\"; shift 2\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}\n"
        "_velmoria_save \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' '\n");
    // The script sources the framework and the completion file, then shift 2 leaves the tool path
    // as word 0. It fills COMP_WORDS from the remaining arguments and sorts the replies into one
    // line, with a space after each.
    struct Case {
        QStringList words;
        std::string offered;
    };
    // For "--set x -" no reply is wanted. printf with an empty array still prints one empty line,
    // which tr turns into the single space expected.
    const std::vector<Case> cases = {
        {{""}, "--help --version backups check diff edit get levels restore saves show tasks "},
        {{"le"}, "levels "},
        {{"edit", "a.sav", "--level", "CAB"}, "CABH CABH_NIGHT CABU "},
        {{"show", "--"}, "--help --json "},
        {{"saves", "--"}, "--help --json "},
        {{"edit", "a.sav", "--"},
         "--drop-after-nul --even-if-running --help --level --name --no-backup --output --set "},
        {{"restore", "a.sav", "--"}, "--even-if-running --help "},
        {{"edit", "a.sav", "--set", "x", "-"}, " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        // $0 is "bash", $1 the framework and $2 the completion file; the tool path and the case's
        // words follow.
        const ToolRun r =
            RunTool(QStringLiteral("bash"), QStringList{"-c", script, "bash", framework,
                                                        QStringLiteral(VELMORIA_COMPLETION),
                                                        QStringLiteral(VELMORIA_SAVE_TOOL)} +
                                                c.words);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Compared exactly, trailing space included, so any extra reply fails the test.
        EXPECT_EQ(r.out, c.offered) << r.err;
    }
}

} // namespace
