// velmoria-save.exe as a Windows program: its standard streams carry a
// save's bytes unchanged (CR LF, and 0x1A, which the C library's text mode
// would turn or stop at), and names beyond ASCII reach it whole.

#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"
#include "tests/support/WindowsChild.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using velmoria::testing::Scratch;
using velmoria::testing::WriteFile;

// The tool is built in cli/ of the same build as this test, in tests/cli/.
fs::path Tool() {
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return fs::path(self).parent_path().parent_path().parent_path() / "cli" / "velmoria-save.exe";
}

// As the game writes it, CR LF, unless lineBreak says otherwise.
std::string SaveOf(const std::vector<std::string>& entries, const std::string& lineBreak = "\r\n") {
    std::string out(8, '\0');
    for (const char* line : {"Slot one", "bvwc", "h2", "h3", "h4", "h5", "h6"}) {
        out += std::string(line) + lineBreak;
    }
    for (const std::string& entry : entries) {
        out += entry + lineBreak;
    }
    return out;
}

velmoria::testing::ProgramRun RunTool(const std::vector<std::wstring>& words,
                                      const std::string& input) {
    return velmoria::testing::RunProgram(Tool(), words, input);
}

// 0x1A is where a text-mode read stops; it is a byte like any other to a save.
const std::vector<std::string> kEntries = {"first.top|7", "env|x\x1ay", "Table|saved", "saved.a|1",
                                           "last|z"};

TEST(WindowsTool, StandardStreamsCarryTheBytesUnchanged) {
    const std::string input = SaveOf(kEntries);

    const velmoria::testing::ProgramRun edit =
        RunTool({L"edit", L"-", L"--set", L"saved.a", L"8", L"-o", L"-"}, input);
    EXPECT_EQ(edit.exitCode, 0u);
    // Written with LF, as on every system; a text-mode stream would add a
    // CR before each, and stop reading at the 0x1A.
    EXPECT_EQ(edit.out,
              SaveOf({"first.top|7", "env|x\x1ay", "Table|saved", "saved.a|8", "last|z"}, "\n"));

    const velmoria::testing::ProgramRun show = RunTool({L"show", L"-"}, input);
    EXPECT_EQ(show.exitCode, 0u);
    EXPECT_EQ(show.out.find('\r'), std::string::npos) << "a CR added before each line break";
    EXPECT_EQ(show.out.rfind("Save name: Slot one\n", 0), 0u) << show.out;
    EXPECT_NE(show.out.find("\n  last = z\n"), std::string::npos)
        << "input cut at 0x1A: " << show.out;

    const velmoria::testing::ProgramRun json = RunTool({L"get", L"--json", L"-", L"last"}, input);
    EXPECT_EQ(json.exitCode, 0u);
    EXPECT_EQ(json.out.find('\r'), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"z\""), std::string::npos) << json.out;
}

TEST(WindowsTool, OperandsBeyondAsciiNameTheirFiles) {
    const Scratch scratch;
    // Greek, Japanese and a character outside the basic plane (a pair).
    const fs::path file =
        scratch / fs::path(L"\u03a3\u03ce\u03c3\u03bc\u03b1 \u30bb\u30fc\u30d6 \U0001F600.sav");
    ASSERT_TRUE(WriteFile(file, SaveOf(kEntries)));
    const velmoria::testing::ProgramRun edit =
        RunTool({L"edit", file.wstring(), L"--set", L"saved.a", L"5"}, "");
    EXPECT_EQ(edit.exitCode, 0u) << edit.out;
    EXPECT_NE(velmoria::testing::ReadFile(file).find("saved.a|5\n"), std::string::npos);
}

} // namespace
