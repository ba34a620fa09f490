// Hostile saves and settings files through the document core and the
// velmoria-save tool: each is refused or opens as its cut into lines says,
// nothing crashes, and nothing is written unless the tool is told to save.

#include "document/SaveDocument.h"
#include "tasks/SettingsFile.h"
#include "tasks/TaskList.h"
#include "tests/reliability/BadInputCorpus.h"

#include <QString>

namespace velmoria::reliability {
namespace {

const std::string kTool = VELMORIA_SAVE_TOOL;

// What the core writer makes of a file the core accepts, or "" when refused.
// A save with an unknown level is written as if the first level were chosen.
std::string CoreWrite(const std::string& path, bool* levelKnown = nullptr) {
    SaveDocument doc;
    if (doc.Open(path) != OpenResult::Accepted) {
        return {};
    }
    if (levelKnown != nullptr) {
        *levelKnown = doc.LevelIndex() >= 0;
    }
    if (doc.LevelIndex() < 0) {
        doc.SetLevelIndex(0);
    }
    return doc.ComposeAll();
}

void CheckThroughCore(const BadInput& input, const std::string& path) {
    SaveDocument doc;
    const OpenResult result = doc.Open(path);
    ASSERT_EQ(result == OpenResult::Accepted, input.accepted);
    EXPECT_EQ(doc.Tree().Count(), input.entries);
    if (!input.accepted) {
        return;
    }
    // Written and read again, the same entries; written again, the same bytes.
    const std::string written = CoreWrite(path);
    SaveDocument again;
    ASSERT_EQ(again.OpenBytes(written), OpenResult::Accepted);
    ASSERT_EQ(again.Tree().Count(), input.entries);
    for (NodeId k = 0; k < input.entries; ++k) {
        EXPECT_EQ(again.Tree().Name(k), doc.Tree().Name(k)) << "entry " << k;
        EXPECT_EQ(again.Tree().Value(k), doc.Tree().Value(k)) << "entry " << k;
    }
    if (again.LevelIndex() < 0) {
        again.SetLevelIndex(0);
    }
    EXPECT_EQ(again.ComposeAll(), written);
}

void CheckThroughTool(const BadInput& input, const TempFolder& temp, const std::string& path) {
    const std::string original = ReadFile(path);
    const std::string out = temp.File("written.sav");
    TempFolder scratch; // the tool's output, away from the folder checked

    const ToolRun check = RunProgram({kTool, "check", path}, scratch.path());
    EXPECT_EQ(check.exitCode, input.accepted ? 0 : 1) << check.err;
    if (!input.accepted) {
        EXPECT_NE(check.err.find(kRefusedMessage), std::string::npos) << check.err;
    }

    const ToolRun show = RunProgram({kTool, "show", path}, scratch.path());
    EXPECT_EQ(show.exitCode, input.accepted ? 0 : 1) << show.err;
    if (input.accepted) {
        // The save name, the level, then one line per entry.
        EXPECT_EQ(static_cast<std::size_t>(std::count(show.out.begin(), show.out.end(), '\n')),
                  input.entries + 2);
    }

    bool levelKnown = false;
    const std::string expected = CoreWrite(path, &levelKnown);
    // A text that a NUL ends early is written only when asked to drop the rest.
    SaveDocument doc;
    const bool dropsBytes = input.accepted && doc.Open(path) == OpenResult::Accepted &&
                            doc.DroppedAfterNul().has_value();
    if (dropsBytes && levelKnown) {
        const ToolRun refused = RunProgram({kTool, "edit", path, "-o", out}, scratch.path());
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find("the text ends at a NUL byte"), std::string::npos)
            << refused.err;
        EXPECT_FALSE(Exists(out)) << "bytes after a NUL were dropped unasked";
    }
    std::vector<std::string> editArgs = {kTool, "edit", path, "-o", out};
    if (dropsBytes) {
        editArgs.push_back("--drop-after-nul");
    }
    const ToolRun edit = RunProgram(editArgs, scratch.path());
    if (input.accepted && levelKnown) {
        EXPECT_EQ(edit.exitCode, 0) << edit.err;
        EXPECT_TRUE(ReadFile(out) == expected) << "the tool wrote other bytes than the core";
        EXPECT_NE(edit.out.find(kSavedLine), std::string::npos);
    } else {
        EXPECT_EQ(edit.exitCode, 1);
        EXPECT_FALSE(Exists(out)) << "a refused file was written";
        EXPECT_EQ(edit.out.find(kSavedLine), std::string::npos);
        EXPECT_NE(edit.err.find(input.accepted ? kNoLevelMessage : kRefusedMessage),
                  std::string::npos)
            << edit.err;
    }

    EXPECT_TRUE(ReadFile(path) == original) << "reading changed the file";
    std::vector<std::string> names = {"input.sav"};
    if (Exists(out)) {
        names.push_back("written.sav");
    }
    EXPECT_EQ(ListFolder(temp.path()), names);
}

class BadInputFiles : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputFiles, CoreRefusesOrOpens) {
    TempFolder temp;
    const std::string path = temp.File("input.sav");
    ASSERT_TRUE(WriteFile(path, ReadFile(CorpusPath(GetParam().file))));
    CheckThroughCore(GetParam(), path);
}

TEST_P(BadInputFiles, ToolRefusesOrOpens) {
    TempFolder temp;
    const std::string path = temp.File("input.sav");
    ASSERT_TRUE(WriteFile(path, ReadFile(CorpusPath(GetParam().file))));
    CheckThroughTool(GetParam(), temp, path);
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadInputFiles, ::testing::ValuesIn(LoadCorpus()), CorpusTestName);

TEST(BadInputCorpus, IsThere) {
    EXPECT_GT(LoadCorpus().size(), 20u);
}

// The byte-for-byte promise: every byte a line can hold survives.
TEST(BadInputCorpus, EveryByteComesBackUnchanged) {
    const std::string path = CorpusPath("every-byte.sav");
    const std::string original = ReadFile(path);
    std::string expected = original;
    // The only changes the writer makes here: the level in lower case.
    expected.replace(expected.find("\nBVWC\n"), 6, "\nbvwc\n");
    EXPECT_TRUE(CoreWrite(path) == expected);
    SaveDocument doc;
    ASSERT_EQ(doc.Open(path), OpenResult::Accepted);
    for (int b = 1; b < 256; ++b) {
        if (b == '\n' || b == '\r') {
            continue;
        }
        const std::string name = std::string("name") + static_cast<char>(b) + "x";
        const std::string value = std::string("v") + static_cast<char>(b) + "v";
        bool found = false;
        for (NodeId k = 0; k < doc.Tree().Count(); ++k) {
            found = found || (doc.Tree().Name(k) == name && doc.Tree().Value(k) == value);
        }
        EXPECT_TRUE(found || b == '|') << "byte " << b;
    }
}

struct BigCase {
    const char* name;
    std::string (*make)();
    bool accepted;
};

void PrintTo(const BigCase& c, std::ostream* os) {
    *os << c.name;
}

class BigFiles : public ::testing::TestWithParam<BigCase> {};

TEST_P(BigFiles, SixtyFourMegabyteLine) {
    TempFolder temp;
    const std::string path = temp.File("input.sav");
    ASSERT_TRUE(WriteFile(path, GetParam().make()));
    const BadInput input{"generated", GetParam().accepted, GetParam().accepted ? 1u : 0u};
    CheckThroughCore(input, path);
    CheckThroughTool(input, temp, path);
}

INSTANTIATE_TEST_SUITE_P(Generated, BigFiles,
                         ::testing::Values(BigCase{"OneLineOnly", BigSingleLine, false},
                                           BigCase{"OneHugeEntry", BigEntryLine, true}),
                         [](const ::testing::TestParamInfo<BigCase>& info) {
                             return std::string(info.param.name);
                         });

// Binary garbage as a settings file: read without harm, and the tool lists
// what sections it finds up to the first NUL, the readable one included.
TEST(BadInputSettings, GarbageIniIsReadWithoutHarm) {
    const std::string garbage = ReadFile(CorpusPath("garbage.ini"));
    const TaskList tasks = TasksFromText(garbage);
    ASSERT_FALSE(tasks.descriptions.empty());
    EXPECT_EQ(tasks.descriptions.back(), "after the garbage");
    EXPECT_EQ(tasks.TaskItemNames.back(), "a|1");
    for (const std::string& d : tasks.descriptions) {
        EXPECT_NE(d, "never read") << "text after the first NUL was read";
    }

    TempFolder temp;
    const std::string ini = temp.File("garbage.ini");
    const std::string save = temp.File("input.sav");
    ASSERT_TRUE(WriteFile(ini, garbage));
    ASSERT_TRUE(WriteFile(save, ReadFile(CorpusPath("unknown-level.sav"))));
    TempFolder scratch;
    const ToolRun run = RunProgram({kTool, "tasks", save, "--ini", ini}, scratch.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("after the garbage\n  a|1"), std::string::npos);
    EXPECT_EQ(ReadFile(ini), garbage);
    EXPECT_EQ(ListFolder(temp.path()), (std::vector<std::string>{"garbage.ini", "input.sav"}));
}

} // namespace
} // namespace velmoria::reliability
