// velmoria-save.exe's backups follow the file, not the name it was given:
// what an edit through one spelling of a save's path or a hard link of it
// replaced, `restore` through the next brings back, and `backups` through
// every one lists all of them.

#include "platform/File.h"
#include "tests/platform/Scratch.h"
#include "tests/support/Environment.h"
#include "tests/support/PathFiles.h"
#include "tests/support/WindowsChild.h"

#include <cwctype>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using velmoria::testing::ReadFile;
using velmoria::testing::Scratch;
using velmoria::testing::Tool;
using velmoria::testing::WriteFile;

// The eight NUL bytes are followed by the save's name, the level "bvwc", five header lines and one
// entry, each ending in CR LF. Each edit sets a new name, so every version differs.
std::string SaveNamed(const std::string& name) {
    std::string out(8, '\0');
    for (const std::string& line :
         {name, std::string("bvwc"), std::string("h2"), std::string("h3"), std::string("h4"),
          std::string("h5"), std::string("h6"), std::string("Table|saved")}) {
        out += line + "\r\n";
    }
    return out;
}

// Splits at LF only, so CR stays at a line's end. A trailing LF adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        // When no LF is left, end is npos: substr takes the rest of the text and the loop ends.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The backup a save or restore reported it kept, as a script cuts it off its last line.
std::string Kept(const std::string& out) {
    // rfind with position 0 tests whether the last line starts with the phrase. On a mismatch, the
    // placeholder carries the whole output, so the failed comparison shows it.
    static const std::string kKept = "The version it replaced is kept as ";
    const std::vector<std::string> lines = Lines(out);
    return !lines.empty() && lines.back().rfind(kKept, 0) == 0 ? lines.back().substr(kKept.size())
                                                               : "<no backup line: " + out + ">";
}

// towupper changes each wide character on its own. The upper-cased path names the same file
// because Windows compares names without regard to case.
std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(::towupper(c));
    }
    return text;
}

// A way of naming the save. When asOutput is set, the edit reads the save by its own path and
// writes through this one instead.
struct Way {
    const char* name;
    std::wstring path;
    bool asOutput = false; // the edit reads the save by its path and writes -o this
};

// Each way edits the save, and the next way in the ring restores it. Every backup taken is then
// expected in the listing made through any of the ways.
TEST(WindowsBackups, EveryWayToOneFileSharesOneHistory) {
    const Scratch scratch;
    const Scratch kept;
    // The backups go to a folder apart from the save's own.
    const velmoria::testing::ScopedVariable backups("VELMORIA_BACKUP_DIR",
                                                    velmoria::platform::PathText(kept / "backups"));
    fs::create_directory(scratch / "Profiles");
    const fs::path save = scratch / "Profiles" / "Profile one.sav";
    const fs::path hard = scratch / "Profiles" / "hard.sav";
    ASSERT_TRUE(WriteFile(save, SaveNamed("Start")));
    // CreateHardLinkW returns zero on failure, and the error code is then printed.
    ASSERT_NE(::CreateHardLinkW(hard.c_str(), save.c_str(), nullptr), 0) << ::GetLastError();
    std::wstring slashes = save.wstring();
    // The first three characters, a drive root such as C:\, are left as they are.
    for (std::size_t i = 3; i < slashes.size(); ++i) {
        slashes[i] = slashes[i] == L'\\' ? L'/' : slashes[i];
    }
    std::vector<Way> ways = {
        {"-o a hard link of the file read", hard.wstring(), true},
        {"its path", save.wstring()},
        {"other letter case", Upper(save.wstring())},
        {"/ for \\", slashes},
        {"the \\\\?\\ prefix", L"\\\\?\\" + save.wstring()},
        {"the hard link in other case", Upper(hard.wstring())},
    };
    // GetShortPathNameW returns the length it wrote, or zero on failure. The resize therefore
    // trims the buffer to the short name or empties it. 32768 wide characters is the longest path
    // Windows allows.
    std::wstring shorter(32768, L'\0');
    shorter.resize(
        ::GetShortPathNameW(save.c_str(), shorter.data(), static_cast<DWORD>(shorter.size())));
    // A short name is only added when the file system made one that differs from the long name.
    if (!shorter.empty() && fs::path(shorter).filename() != save.filename()) {
        ways.push_back({"its short 8.3 name", shorter});
    } else {
        std::cout << "[ SKIPPED  ] its short 8.3 name: the file system keeps none here\n";
    }
    const auto listed = [](const Way& way) {
        const velmoria::testing::ProgramRun r =
            velmoria::testing::RunProgram(Tool(), {L"backups", way.path}, "");
        EXPECT_EQ(r.exitCode, 0u) << r.out;
        std::vector<std::string> paths;
        for (const std::string& line : Lines(r.out)) {
            // The path is the text after the last tab. A line without a tab gives npos + 1, which
            // is 0, so the whole line is taken.
            paths.push_back(line.substr(line.rfind('\t') + 1));
        }
        return paths;
    };
    std::vector<std::string> history; // newest first
    // Each pass adds two backups to history: the one the edit took and the one the restore took.
    for (std::size_t i = 0; i < ways.size(); ++i) {
        const Way& way = ways[i];
        SCOPED_TRACE(std::string("edited through ") + way.name);
        const std::string before = ReadFile(save);
        const std::wstring name = L"Edit " + std::to_wstring(i);
        const std::vector<std::wstring> words =
            way.asOutput ? std::vector<std::wstring>{L"edit",  save.wstring(), L"-o",
                                                     way.path, L"--name",      name}
                         : std::vector<std::wstring>{L"edit", way.path, L"--name", name};
        velmoria::testing::ProgramRun r = velmoria::testing::RunProgram(Tool(), words, "");
        ASSERT_EQ(r.exitCode, 0u) << r.out;
        const std::string made = Kept(r.out);
        EXPECT_EQ(ReadFile(velmoria::platform::PathOfText(made)), before);
        history.insert(history.begin(), made);
        // The save is replaced but both names must still share its contents.
        EXPECT_EQ(ReadFile(hard), ReadFile(save)) << "the hard link was broken";

        // The modulo wraps the last way's restore around to the first way.
        const Way& next = ways[(i + 1) % ways.size()];
        SCOPED_TRACE(std::string("restored through ") + next.name);
        const std::string edited = ReadFile(save);
        r = velmoria::testing::RunProgram(Tool(), {L"restore", next.path}, "");
        ASSERT_EQ(r.exitCode, 0u) << r.out;
        // Restore reports the backup the edit just made, then puts back the contents from before
        // the edit.
        EXPECT_NE(r.out.find("Restored from " + made + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(ReadFile(save), before);
        const std::string undone = Kept(r.out);
        EXPECT_EQ(ReadFile(velmoria::platform::PathOfText(undone)), edited);
        history.insert(history.begin(), undone);
    }
    // Each way lists the whole history, newest first. (Tested after each
    // save through the core, where a listing costs no start of a program.)
    for (const Way& through : ways) {
        // Every way must list the same full history: two backups per way, newest first.
        EXPECT_EQ(listed(through), history) << "listed through " << through.name;
    }
}

} // namespace
