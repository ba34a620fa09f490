// velmoria-save.exe as a Windows program: its standard streams carry a
// save's bytes unchanged (CR LF, and 0x1A, which the C library's text mode
// would turn or stop at), and names beyond ASCII reach it whole.

#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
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

std::string SaveOf(const std::vector<std::string>& entries) {
    std::string out(8, '\0');
    for (const char* line : {"Slot one", "bvwc", "h2", "h3", "h4", "h5", "h6"}) {
        out += std::string(line) + "\r\n";
    }
    for (const std::string& entry : entries) {
        out += entry + "\r\n";
    }
    return out;
}

struct ToolRun {
    DWORD exitCode = 0;
    std::string out;
};

// A command line word as the C library's parser reads it back.
std::wstring Quoted(const std::wstring& word) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

// The tool with these words, input on its standard input, and all it wrote
// to its standard output.
ToolRun RunTool(const std::vector<std::wstring>& words, const std::string& input) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    EXPECT_TRUE(::CreatePipe(&inRead, &inWrite, &inherit, 0));
    EXPECT_TRUE(::CreatePipe(&outRead, &outWrite, &inherit, 0));
    ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inRead;
    start.hStdOutput = outWrite;
    start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    const fs::path tool = Tool();
    std::wstring commandLine = Quoted(tool.wstring());
    for (const std::wstring& word : words) {
        commandLine += L" " + Quoted(word);
    }
    PROCESS_INFORMATION info{};
    const bool started = ::CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                          0, nullptr, nullptr, &start, &info) != 0;
    EXPECT_TRUE(started) << "cannot start " << tool.string() << ": " << ::GetLastError();
    ::CloseHandle(inRead);
    ::CloseHandle(outWrite);
    std::thread feeder([&] {
        DWORD written = 0;
        for (std::size_t at = 0; started && at < input.size(); at += written) {
            if (::WriteFile(inWrite, input.data() + at, static_cast<DWORD>(input.size() - at),
                            &written, nullptr) == 0) {
                break;
            }
        }
        ::CloseHandle(inWrite);
    });
    ToolRun run;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
        run.out.append(buffer, got);
    }
    feeder.join();
    ::CloseHandle(outRead);
    if (started) {
        EXPECT_EQ(::WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
        ::GetExitCodeProcess(info.hProcess, &run.exitCode);
        ::CloseHandle(info.hProcess);
        ::CloseHandle(info.hThread);
    }
    return run;
}

// 0x1A is where a text-mode read stops; it is a byte like any other to a save.
const std::vector<std::string> kEntries = {"first.top|7", "env|x\x1ay", "Table|saved", "saved.a|1",
                                           "last|z"};

TEST(WindowsTool, StandardStreamsCarryTheBytesUnchanged) {
    const std::string input = SaveOf(kEntries);

    const ToolRun edit = RunTool({L"edit", L"-", L"--set", L"saved.a", L"8", L"-o", L"-"}, input);
    EXPECT_EQ(edit.exitCode, 0u);
    EXPECT_EQ(edit.out,
              SaveOf({"first.top|7", "env|x\x1ay", "Table|saved", "saved.a|8", "last|z"}));

    const ToolRun show = RunTool({L"show", L"-"}, input);
    EXPECT_EQ(show.exitCode, 0u);
    EXPECT_EQ(show.out.find('\r'), std::string::npos) << "a CR added before each line break";
    EXPECT_EQ(show.out.rfind("Save name: Slot one\n", 0), 0u) << show.out;
    EXPECT_NE(show.out.find("\nlast = z\n"), std::string::npos)
        << "input cut at 0x1A: " << show.out;

    const ToolRun json = RunTool({L"get", L"--json", L"-", L"last"}, input);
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
    const ToolRun edit = RunTool({L"edit", file.wstring(), L"--set", L"saved.a", L"5"}, "");
    EXPECT_EQ(edit.exitCode, 0u) << edit.out;
    EXPECT_NE(velmoria::testing::ReadFile(file).find("saved.a|5\r\n"), std::string::npos);
}

} // namespace
