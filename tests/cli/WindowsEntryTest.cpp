// The tool's Windows entry (cli/WindowsMain.cpp) behind a stand-in runner
// (EntryEcho.cpp): the arguments reach the runner as WTF-8 and name their
// files, and standard input and output carry CR LF and 0x1A unchanged,
// which the C library's text mode would not (CRs dropped on the way in, a
// CR added before each LF on the way out, the input ended at 0x1A).

#include "cli/WideText.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WindowsChild.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velmoria::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::RunProgram;

fs::path Echo() {
    return testing::ThisProgramsFolder() / "entry_echo.exe";
}

TEST(WindowsEntry, StandardStreamsAreBinary) {
    const std::vector<std::string> inputs = {
        "x\r\ny\n",
        std::string(8, '\0') + "Slot\r\nbvwc\r\nh2\r\nenv|a\x1a"
                               "b\r\nlast|z\r\n",
        "\r\r\n\n\x1a\x1a\r",
    };
    for (const std::string& input : inputs) {
        const ProgramRun run = RunProgram(Echo(), {L"copy"}, input);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.out, input);
    }
}

TEST(WindowsEntry, ArgumentsArriveAsWtf8AndNameTheirFiles) {
    const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
    const ProgramRun args =
        RunProgram(Echo(),
                   {L"args", L"plain", L"Sp\u00e9l \u30bb\u30fc\u30d6", L"\U0001F600",
                    std::wstring(lone.begin(), lone.end()), L"with \"quotes\" and \\\\ slashes\\"},
                   "");
    EXPECT_EQ(args.exitCode, 0u);
    EXPECT_EQ(args.out, "plain\n"
                        "Sp\xc3\xa9l \xe3\x82\xbb\xe3\x83\xbc\xe3\x83\x96\n"
                        "\xf0\x9f\x98\x80\n"
                        "a\xed\xa0\x80"
                        "b\n"
                        "with \"quotes\" and \\\\ slashes\\\n");

    const testing::Scratch scratch;
    const fs::path file =
        scratch / fs::path(L"\u03a3\u03ce\u03c3\u03bc\u03b1 \u30bb\u30fc\u30d6 \U0001F600.sav");
    ASSERT_TRUE(testing::WriteFile(file, "bytes\r\n"));
    const ProgramRun read = RunProgram(Echo(), {L"read", file.wstring()}, "");
    EXPECT_EQ(read.exitCode, 0u);
    EXPECT_EQ(read.out, "bytes\r\n");
}

} // namespace
} // namespace velmoria::cli
