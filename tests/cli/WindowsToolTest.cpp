// velmoria-save.exe as a Windows program: its standard streams carry a
// save's bytes unchanged (CR LF, and 0x1A, which the C library's text mode
// would turn or stop at), names beyond ASCII reach it whole, text arguments
// typed as characters reach the save as their Windows-1252 bytes, and names
// Windows would turn into a device or into another name are refused.

#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"
#include "tests/support/WindowsChild.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using velmoria::testing::ProgramRun;
using velmoria::testing::ReadFile;
using velmoria::testing::Scratch;
using velmoria::testing::Tool;
using velmoria::testing::WriteFile;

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

// The bytes a character stands for in a save, written out from the code
// page's table here rather than taken from the tool's own rule: Latin-1 is
// its own byte, 0x80 to 0x9F are the code page's letters and signs, and the
// five bytes it leaves unassigned are the C1 controls of the same number.
std::optional<char> ModelByte(wchar_t c) {
    static const std::map<wchar_t, unsigned char> kHigh = {
        {L'\u20AC', 0x80}, {L'\u0081', 0x81}, {L'\u201A', 0x82}, {L'\u0192', 0x83},
        {L'\u201E', 0x84}, {L'\u2026', 0x85}, {L'\u2020', 0x86}, {L'\u2021', 0x87},
        {L'\u02C6', 0x88}, {L'\u2030', 0x89}, {L'\u0160', 0x8A}, {L'\u2039', 0x8B},
        {L'\u0152', 0x8C}, {L'\u008D', 0x8D}, {L'\u017D', 0x8E}, {L'\u008F', 0x8F},
        {L'\u0090', 0x90}, {L'\u2018', 0x91}, {L'\u2019', 0x92}, {L'\u201C', 0x93},
        {L'\u201D', 0x94}, {L'\u2022', 0x95}, {L'\u2013', 0x96}, {L'\u2014', 0x97},
        {L'\u02DC', 0x98}, {L'\u2122', 0x99}, {L'\u0161', 0x9A}, {L'\u203A', 0x9B},
        {L'\u0153', 0x9C}, {L'\u009D', 0x9D}, {L'\u017E', 0x9E}, {L'\u0178', 0x9F},
    };
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    const auto found = kHigh.find(c);
    if (found == kHigh.end()) {
        return std::nullopt;
    }
    return static_cast<char>(found->second);
}

std::string ModelBytes(const std::wstring& typed) {
    std::string bytes;
    for (const wchar_t c : typed) {
        const std::optional<char> b = ModelByte(c);
        EXPECT_TRUE(b.has_value()) << "no byte for U+" << std::hex << static_cast<unsigned>(c);
        bytes += b.value_or('?');
    }
    return bytes;
}

// The save's lines as the tool writes them back: LF after each.
std::string WrittenSave(const std::string& saveName, const std::vector<std::string>& entries) {
    std::string out(8, '\0');
    for (const std::string& line :
         {saveName, std::string("bvwc"), std::string("h2"), std::string("h3"), std::string("h4"),
          std::string("h5"), std::string("h6")}) {
        out += line + "\n";
    }
    for (const std::string& entry : entries) {
        out += entry + "\n";
    }
    return out;
}

// What a Windows user types: the characters, as the window hands them to
// the program in UTF-16, for the names, values and the save's name.
TEST(WindowsTool, TypedTextReachesTheSaveAsItsWindows1252Bytes) {
    const Scratch scratch;
    const fs::path in = scratch / "in.sav";
    const fs::path out = scratch / "out.sav";
    const std::vector<std::string> entries = {"caf\xe9|1",
                                              "na\xefve|\x80"
                                              "5",
                                              "ctl|a", "plain|b"};
    ASSERT_TRUE(WriteFile(in, SaveOf(entries)));
    struct Case {
        const char* what;
        std::vector<std::wstring> args; // after "edit in.sav"
        std::vector<std::string> entries;
        std::string saveName;
    };
    const std::vector<Case> cases = {
        {"--name with a letter beyond ASCII", {L"--name", L"Caf\u00e9"}, entries, "Caf\xe9"},
        {"--set NAME typed as characters",
         {L"--set", L"caf\u00e9", L"2"},
         {"caf\xe9|2",
          "na\xefve|\x80"
          "5",
          "ctl|a", "plain|b"},
         "Slot one"},
        {"--set VALUE with code page letters",
         {L"--set", L"plain", L"\u0152uvre \u2026 \u20ac\u2122\u0178"},
         {"caf\xe9|1",
          "na\xefve|\x80"
          "5",
          "ctl|a", "plain|\x8cuvre \x85 \x80\x99\x9f"},
         "Slot one"},
        {"the five unassigned bytes typed as their controls",
         {L"--set", L"ctl", L"a\u0081\u008d\u008f\u0090\u009dz"},
         {"caf\xe9|1",
          "na\xefve|\x80"
          "5",
          "ctl|a\x81\x8d\x8f\x90\x9dz", "plain|b"},
         "Slot one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::wstring> words = {L"edit", in.wstring()};
        words.insert(words.end(), c.args.begin(), c.args.end());
        words.insert(words.end(), {L"-o", out.wstring()});
        const ProgramRun run = RunTool(words, "");
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        EXPECT_EQ(ReadFile(out), WrittenSave(c.saveName, c.entries));
        fs::remove(out);
    }

    // get by the name typed, and the value printed as its bytes (a pipe).
    const ProgramRun get = RunTool({L"get", in.wstring(), L"caf\u00e9"}, "");
    EXPECT_EQ(get.exitCode, 0u) << get.err;
    EXPECT_EQ(get.out, "1\n");
    const ProgramRun value = RunTool({L"get", in.wstring(), L"na\u00efve"}, "");
    EXPECT_EQ(value.out, "\x80"
                         "5\n");
    const ProgramRun absent = RunTool({L"get", in.wstring(), L"th\u00e9"}, "");
    EXPECT_EQ(absent.exitCode, 1u);
    // Messages are UTF-8: the name shown as what was typed.
    EXPECT_NE(absent.err.find("No entry named \"th\xc3\xa9\""), std::string::npos) << absent.err;
}

TEST(WindowsTool, CharactersWithNoByteAreRefusedByName) {
    const Scratch scratch;
    const fs::path in = scratch / "in.sav";
    const std::string save = SaveOf({"caf\xe9|1", "plain|b"});
    ASSERT_TRUE(WriteFile(in, save));
    struct Case {
        const char* what;
        std::vector<std::wstring> args;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"--name",
         {L"edit", in.wstring(), L"--no-backup", L"--name", L"\u0100ber"},
         "--name: the character \"\xc4\x80\" (U+0100)"},
        {"--set VALUE",
         {L"edit", in.wstring(), L"--no-backup", L"--set", L"plain", L"x\u03a3"},
         "--set VALUE: the character \"\xce\xa3\" (U+03A3)"},
        {"--set NAME",
         {L"edit", in.wstring(), L"--no-backup", L"--set", L"\u0101", L"1"},
         "--set NAME: the character \"\xc4\x81\" (U+0101)"},
        {"a character past the basic plane",
         {L"edit", in.wstring(), L"--no-backup", L"--set", L"plain", L"\U0001F600"},
         "(U+1F600)"},
        {"0x80's C1 control, whose byte is the euro sign",
         {L"edit", in.wstring(), L"--no-backup", L"--set", L"plain", L"a\u0080"},
         "--set VALUE: the character U+0080 "},
        {"get's NAME",
         {L"get", in.wstring(), L"\u0410"},
         "NAME: the character \"\xd0\x90\" (U+0410)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = RunTool(c.args, "");
        EXPECT_EQ(run.exitCode, 2u) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("cannot be stored in a save"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadFile(in), save) << "the save was written";
    }
}

// Random names and values of ASCII and code page letters, typed as
// characters, checked against the model: what edit writes and what get
// prints. The seed is fixed, so a failure comes back.
TEST(WindowsTool, RandomTypedEditsAndLookupsAgreeWithTheModel) {
    const std::wstring pool = L"abcdefghijklmnopqrstuvwxyzAZ09._-"
                              L"\u00e9\u00fc\u00df\u00f1\u00c5\u00f8\u00e6\u00ff\u00a9\u00b0"
                              L"\u20ac\u0153\u0178\u0160\u017e\u2122\u2026\u201e\u2030\u2018"
                              L"\u0081\u008d\u008f\u0090\u009d";
    std::mt19937 random(20240611);
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // Begins and ends in a letter, so no trimming or blank could differ.
    const auto word = [&] {
        std::wstring w(1, L"abcxyz"[pick(6)]);
        for (std::size_t n = pick(7); n > 0; --n) {
            w += pool[pick(pool.size())];
        }
        return w + L"q";
    };
    const Scratch scratch;
    const fs::path in = scratch / "in.sav";
    const fs::path out = scratch / "out.sav";
    constexpr int kCases = 40;
    for (int i = 0; i < kCases; ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        std::vector<std::wstring> names;
        std::vector<std::wstring> values;
        std::set<std::wstring> taken;
        for (std::size_t n = 2 + pick(4); names.size() < n;) {
            const std::wstring name = word();
            if (taken.insert(name).second) {
                names.push_back(name);
                values.push_back(word());
            }
        }
        std::vector<std::string> entries;
        for (std::size_t k = 0; k < names.size(); ++k) {
            entries.push_back(ModelBytes(names[k]) + "|" + ModelBytes(values[k]));
        }
        ASSERT_TRUE(WriteFile(in, SaveOf(entries)));
        const std::size_t k = pick(names.size());
        if (i % 2 == 0) {
            const std::wstring value = word();
            const std::wstring saveName = word();
            const ProgramRun run = RunTool({L"edit", in.wstring(), L"--set", names[k], value,
                                            L"--name", saveName, L"-o", out.wstring()},
                                           "");
            EXPECT_EQ(run.exitCode, 0u) << run.err;
            entries[k] = ModelBytes(names[k]) + "|" + ModelBytes(value);
            EXPECT_EQ(ReadFile(out), WrittenSave(ModelBytes(saveName), entries));
            fs::remove(out);
        } else {
            const ProgramRun run = RunTool({L"get", in.wstring(), names[k]}, "");
            EXPECT_EQ(run.exitCode, 0u) << run.err;
            EXPECT_EQ(run.out, ModelBytes(values[k]) + "\n");
        }
    }
}

// Redirected output keeps the bytes, as on every system: a script or
// "show > file" reads back what the save holds.
TEST(WindowsTool, RedirectedOutputKeepsTheSaveBytes) {
    const std::string save = std::string(8, '\0') +
                             "Caf\xe9\r\nbvwc\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\n"
                             "caf\xe9|\x80\x81\r\n";
    const ProgramRun show = RunTool({L"show", L"-"}, save);
    EXPECT_EQ(show.exitCode, 0u) << show.err;
    EXPECT_EQ(show.out.rfind("Save name: Caf\xe9\n", 0), 0u) << show.out;
    EXPECT_NE(show.out.find("\ncaf\xe9 = \x80\x81\n"), std::string::npos) << show.out;
    // JSON is UTF-8 whichever way it goes.
    const ProgramRun json = RunTool({L"get", L"--json", L"-", L"caf\u00e9"}, save);
    EXPECT_EQ(json.exitCode, 0u) << json.err;
    EXPECT_NE(json.out.find("\"caf\xc3\xa9\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"\xe2\x82\xac\\u0081\""), std::string::npos) << json.out;
}

// Every name in the folder, to see that a refused name made no file.
std::set<std::wstring> NamesIn(const fs::path& folder) {
    std::set<std::wstring> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        names.insert(e.path().filename().wstring());
    }
    return names;
}

TEST(WindowsTool, DeviceNamesAndNamesWindowsWouldChangeAreRefused) {
    const Scratch scratch;
    const fs::path save = scratch / "s.sav";
    const std::string bytes = SaveOf({"a|1"});
    ASSERT_TRUE(WriteFile(save, bytes));
    constexpr const char* kDevice = "is a device name on Windows";
    constexpr const char* kDot = "ends in a dot or a space";
    struct Case {
        const char* what;
        std::vector<std::wstring> args;
        std::string reason;
    };
    const std::wstring s = save.wstring();
    const fs::path d = scratch.Path();
    const std::vector<Case> cases = {
        {"show NUL", {L"show", L"NUL"}, "\"NUL\" " + std::string(kDevice)},
        {"show CON.sav", {L"show", L"CON.sav"}, "\"CON.sav\" " + std::string(kDevice)},
        {"edit aux.sav", {L"edit", L"aux.sav", L"--set", L"a", L"2"}, kDevice},
        {"a superscript digit", {L"show", (d / L"lpt\u00b9.sav").wstring()}, kDevice},
        {"blanks before the extension", {L"check", (d / L"Com3 .txt").wstring()}, kDevice},
        {"a device as a folder of the path",
         {L"show", (d / L"prn" / L"x.sav").wstring()},
         "\"prn\" " + std::string(kDevice)},
        {"edit of a name ending in a dot", {L"edit", s + L".", L"--set", L"a", L"2"}, kDot},
        {"show of a name ending in a blank", {L"show", s + L" "}, kDot},
        {"-o LPT1", {L"edit", s, L"--set", L"a", L"2", L"-o", (d / L"LPT1").wstring()}, kDevice},
        {"-o nul.txt",
         {L"edit", s, L"--set", L"a", L"2", L"-o", (d / L"nul.txt").wstring()},
         kDevice},
        {"-o ending in a dot", {L"edit", s, L"--set", L"a", L"2", L"-o", s + L"."}, kDot},
        {"-o ending in a blank",
         {L"edit", s, L"--set", L"a", L"2", L"-o", (d / L"new.sav ").wstring()},
         kDot},
        {"-o in a folder ending in a dot",
         {L"edit", s, L"--set", L"a", L"2", L"-o", (d / L"dir." / L"new.sav").wstring()},
         kDot},
    };
    const std::set<std::wstring> before = NamesIn(scratch.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = RunTool(c.args, "");
        EXPECT_EQ(run.exitCode, 1u) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Saved changes"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Saved changes"), std::string::npos) << run.out;
        EXPECT_EQ(NamesIn(scratch.Path()), before) << "a name was made";
        EXPECT_EQ(ReadFile(save), bytes);
    }
}

// What the system refuses, or the tool refuses by the system's code, is
// told in words, never as a bare number.
TEST(WindowsTool, FailuresAreToldInWords) {
    const Scratch scratch;
    const std::vector<std::vector<std::wstring>> cases = {
        {L"show", L"\\\\.\\NUL"},            // the device, named as one
        {L"show", scratch.Path().wstring()}, // a folder
        {L"show", (scratch / "missing.sav").wstring()},
    };
    for (const std::vector<std::wstring>& words : cases) {
        SCOPED_TRACE(fs::path(words[1]).string());
        const ProgramRun run = RunTool(words, "");
        EXPECT_EQ(run.exitCode, 1u) << run.err;
        EXPECT_NE(run.err.find("Cannot open file"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Unknown error"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Invalid handle"), std::string::npos) << run.err;
    }
}

} // namespace
