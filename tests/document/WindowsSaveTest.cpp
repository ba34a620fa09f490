// A save written over the file it came from in the file situations of
// Windows, through the core's own open and replace: what the save keeps in
// each. Run under Wine in CI; where Wine does not behave as Windows, the row
// says so.

#include "document/FileIdentity.h"
#include "document/FileReplace.h"
#include "document/SaveBackups.h"
#include "document/SaveDocument.h"
#include "document/UserErrors.h"
#include "platform/Folder.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/WindowsFiles.h"

#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// windows.h names ReplaceFileW so; here it is the core's.
#undef ReplaceFile

namespace velmoria {
namespace {

namespace fs = std::filesystem;
using testing::AttributesOf;
using testing::MakeJunction;
using testing::ReadFile;
using testing::Scratch;
using testing::UnderWine;
using testing::WriteFile;

// The save as the game wrote it, CR LF and all, and what the edit makes of it.
const std::string kOld = testing::SaveBytes(
    testing::Join(testing::Header("Before", "bvwc"), {"Table|saved", "saved.a|1"}), "\r\n");
const std::string kNew = testing::SaveBytes(
    testing::Join(testing::Header("After", "bvwc"), {"Table|saved", "saved.a|2"}));

// Another program with the save open: tests/support's file_holder, holding
// the file with the given sharing until its standard input closes, then
// telling through a file beside the save what its handle reads.
class OtherProgram {
public:
    OtherProgram(const fs::path& save, DWORD share) : held_(fs::path(save) += L".held") {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE read = nullptr;
        ::CreatePipe(&read, &input_, &inherit, 0);
        ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        // Built beside tests/document, in tests/support.
        const fs::path holder =
            testing::ThisProgramsFolder().parent_path() / "support" / "file_holder.exe";
        std::wstring command =
            L"\"" + holder.wstring() + L"\" \"" + save.wstring() + L"\" " + std::to_wstring(share);
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = read;
        start.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        started_ = ::CreateProcessW(holder.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                    nullptr, nullptr, &start, &process_) != 0;
        ::CloseHandle(read);
        for (int tries = 0; started_ && tries < 600 && ReadFile(held_) != "held"; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~OtherProgram() { Release(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool Holds() const { return started_ && ReadFile(held_) == "held"; }

    // Lets go of the file; what its handle read last.
    std::string Release() {
        if (input_ != nullptr) {
            ::CloseHandle(input_);
            input_ = nullptr;
        }
        if (started_) {
            ::WaitForSingleObject(process_.hProcess, 60000);
            ::CloseHandle(process_.hProcess);
            ::CloseHandle(process_.hThread);
            started_ = false;
        }
        return ReadFile(fs::path(held_).replace_extension(L".seen"));
    }

private:
    fs::path held_;
    HANDLE input_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

// What a save through the core did: the open both front ends make, then the
// replace with a backup kept.
struct Outcome {
    bool saved = false;
    std::string error;
};

Outcome SaveOver(const fs::path& given, const fs::path& backups) {
    try {
        FileLocation where;
        OpenRegularForReading(given, kMaxSaveSize, &where);
        ReplaceOptions options;
        options.keepBackup = true;
        options.backupRoot = backups;
        ReplaceFile(
            where, [](const ChunkSink& sink) { sink(kNew); }, options);
        return {true, {}};
    } catch (const UserError& error) {
        return {false, error.what()};
    }
}

// The backups kept of the save at path (the folder and name it resolves to).
std::vector<BackupEntry> BackupsOf(const fs::path& path, const fs::path& backups) {
    FileLocation where;
    OpenRegularForReading(path, kMaxSaveSize, &where);
    return ListBackups(BackupPlaceOf(where, backups));
}

// Every name in the folder but the save's own and the other program's
// marks: a temporary left behind would show here.
std::vector<std::string> Others(const fs::path& folder, const std::string& save) {
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : platform::Folder::Open(folder).Entries()) {
        if (entry.name != save && entry.name != save + ".held" && entry.name != save + ".seen") {
            names.push_back(entry.name);
        }
    }
    return names;
}

struct Situation {
    const char* name = nullptr;
    // Puts the save (kOld) in place under scratch and gives the path to save
    // to, as the user would name it; empty when the situation cannot be made.
    std::function<fs::path(const Scratch&)> make = nullptr;
    // The save's attributes before, and what of them must be there after.
    DWORD attributes = 0;
    // Another program's sharing of its handle on the save, if it holds one.
    std::optional<DWORD> otherProgram = std::nullopt;
    // Where the save goes through; else nothing changes and the message says
    // this.
    const char* refusal = nullptr;
    const char* wineSkip = nullptr; // why Wine cannot show the row
};

fs::path PlainSave(const Scratch& scratch) {
    const fs::path save = scratch / "slot1.sav";
    return WriteFile(save, kOld) ? save : fs::path();
}

// A save in a folder this long a path reaches, past MAX_PATH.
fs::path DeepSave(const Scratch& scratch) {
    const fs::path relative = fs::path(std::string(120, 'a')) / std::string(120, 'b');
    platform::OpenFolderChain(scratch.Path(), relative, true);
    const fs::path save = scratch / relative / "slot1.sav";
    return WriteFile(save, kOld) ? save : fs::path();
}

fs::path NamedSave(const Scratch& scratch, std::u8string_view name) {
    const fs::path save = scratch / fs::path(name);
    return WriteFile(save, kOld) ? save : fs::path();
}

// The save in a folder reached through a junction, named by the junction.
fs::path SaveThroughJunction(const Scratch& scratch) {
    fs::create_directory(scratch / "Profiles");
    if (!WriteFile(scratch / "Profiles" / "slot1.sav", kOld) ||
        !MakeJunction(scratch / "Linked", scratch / "Profiles")) {
        return {};
    }
    return scratch / "Linked" / "slot1.sav";
}

// The same save named with the other separator, or both.
fs::path WithSeparators(const Scratch& scratch, const wchar_t* between) {
    fs::create_directory(scratch / "Profiles");
    if (!WriteFile(scratch / "Profiles" / "slot1.sav", kOld)) {
        return {};
    }
    // The scratch folder's own separators too, after its drive.
    std::wstring given = scratch.Path().wstring();
    for (std::size_t i = 3; i < given.size(); ++i) {
        if (given[i] == L'\\' || given[i] == L'/') {
            given[i] = between[0];
        }
    }
    return fs::path(given + between[0] + L"Profiles" + between[1] + L"slot1.sav");
}

constexpr const char* kInUse = "It is in use by another program; close the game and save again";

TEST(WindowsSave, EachFileSituation) {
    const Situation situations[] = {
        {.name = "a plain save", .make = PlainSave},
        {.name = "a read-only save",
         .make = PlainSave,
         .attributes = FILE_ATTRIBUTE_READONLY,
         .refusal = "The file is read-only; clear its read-only attribute to save over it"},
        // ReplaceFileW keeps it on Windows; under Wine, whose ReplaceFileW
        // drops it, the platform gives it back, so the row holds on both.
        {.name = "a hidden save", .make = PlainSave, .attributes = FILE_ATTRIBUTE_HIDDEN},
        {.name = "a save another program holds without delete sharing",
         .make = PlainSave,
         .otherProgram = FILE_SHARE_READ | FILE_SHARE_WRITE,
         .refusal = kInUse},
        {.name = "a save another program holds with delete sharing",
         .make = PlainSave,
         .otherProgram = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {.name = "a save whose path is longer than 260 characters", .make = DeepSave},
        {.name = "a save named in Greek",
         .make = [](const Scratch& s) { return NamedSave(s, u8"Αποθήκευση.sav"); }},
        {.name = "a save named in Japanese",
         .make = [](const Scratch& s) { return NamedSave(s, u8"セーブデータ.sav"); }},
        {.name = "a save in a folder reached through a junction", .make = SaveThroughJunction},
        {.name = "a path given with /",
         .make = [](const Scratch& s) { return WithSeparators(s, L"//"); }},
        {.name = "a path given with \\",
         .make = [](const Scratch& s) { return WithSeparators(s, L"\\\\"); }},
        {.name = "a path given with both",
         .make = [](const Scratch& s) { return WithSeparators(s, L"/\\"); }},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        if (situation.wineSkip != nullptr && UnderWine()) {
            std::cout << "[ SKIPPED  ] " << situation.name << ": " << situation.wineSkip << '\n';
            continue;
        }
        Scratch scratch;
        // Before the scratch folder goes (tests/support/WindowsFiles.h).
        const struct JunctionRemoved {
            fs::path link;
            ~JunctionRemoved() { testing::RemoveJunction(link); }
        } junctionRemoved{scratch / "Linked"};
        const Scratch elsewhere;
        const fs::path backups = elsewhere / "backups";
        const fs::path given = situation.make(scratch);
        ASSERT_FALSE(given.empty()) << "the situation could not be made";
        // Where the file really is: the junction's row names it otherwise.
        FileLocation where;
        OpenRegularForReading(given, kMaxSaveSize, &where);
        const fs::path folder = platform::PathOfText(where.folder);
        const fs::path save = folder / platform::PathOfText(where.name);
        if (situation.attributes != 0) {
            ASSERT_NE(::SetFileAttributesW(save.c_str(), situation.attributes), 0);
        }
        std::optional<OtherProgram> other;
        if (situation.otherProgram) {
            other.emplace(save, *situation.otherProgram);
            ASSERT_TRUE(other->Holds()) << "the other program could not open the save";
        }

        const Outcome outcome = SaveOver(given, backups);
        const std::string otherRead = other ? other->Release() : std::string();

        EXPECT_EQ(AttributesOf(save) & situation.attributes, situation.attributes)
            << "the save lost its attributes";
        EXPECT_EQ(Others(folder, platform::PathText(save.filename())), std::vector<std::string>{})
            << "something was left beside the save";
        if (situation.refusal != nullptr) {
            EXPECT_FALSE(outcome.saved);
            EXPECT_NE(outcome.error.find(situation.refusal), std::string::npos) << outcome.error;
            EXPECT_EQ(ReadFile(save), kOld) << "the refused save changed the file";
            ::SetFileAttributesW(save.c_str(), FILE_ATTRIBUTE_NORMAL);
            EXPECT_TRUE(BackupsOf(save, backups).empty()) << "a refused save kept a backup";
            continue;
        }
        ASSERT_TRUE(outcome.saved) << outcome.error;
        EXPECT_EQ(ReadFile(save), kNew);
        // The version replaced is kept, byte for byte, CR LF included.
        ::SetFileAttributesW(save.c_str(), FILE_ATTRIBUTE_NORMAL);
        const std::vector<BackupEntry> kept = BackupsOf(save, backups);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadFile(platform::PathOfText(kept[0].path)), kOld);
        if (other) {
            // The game's own handle still reads the file it opened.
            EXPECT_EQ(otherRead.substr(0, 64), kOld.substr(0, 64));
        }
        // The name the user gave still leads to the new bytes.
        EXPECT_EQ(ReadFile(given), kNew);
    }
}

// A way to name one save, made beside it under scratch, and why it could
// not be made when it could not.
struct Way {
    const char* name;
    std::function<fs::path(const fs::path& save, std::string& why)> make;
};

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(::towupper(c));
    }
    return text;
}

fs::path ShortName(const fs::path& save, std::string& why) {
    std::wstring shorter(32768, L'\0');
    const DWORD n =
        ::GetShortPathNameW(save.c_str(), shorter.data(), static_cast<DWORD>(shorter.size()));
    shorter.resize(n < shorter.size() ? n : 0);
    if (shorter.empty() || fs::path(shorter).filename() == save.filename()) {
        why = "the file system keeps no short names here";
        return {};
    }
    return shorter;
}

fs::path HardLink(const fs::path& save, const fs::path& at, std::string& why) {
    fs::create_directories(at.parent_path());
    if (::CreateHardLinkW(at.c_str(), save.c_str(), nullptr) == 0) {
        why = "no hard link could be made (error " + std::to_string(::GetLastError()) + ")";
        return {};
    }
    return at;
}

fs::path SymbolicLink(const fs::path& save, const fs::path& at, std::string& why) {
    if (!testing::MakeFileLink(at, save) || ReadFile(at) != ReadFile(save)) {
        why = "no symbolic link could be made (error " + std::to_string(::GetLastError()) + ")";
        return {};
    }
    return at;
}

// Every spelling of the save's path and every other name of its file meets
// one history: a save through each is listed first through every other,
// and what it replaced is the backup's bytes.
TEST(WindowsSave, EveryWayToOneFileMeetsOneHistory) {
    const Scratch scratch;
    const Scratch elsewhere;
    const fs::path backups = elsewhere / "backups";
    fs::create_directory(scratch / "Profiles");
    fs::create_directory(scratch / "Other");
    const fs::path save = scratch / "Profiles" / "Profile one.sav";
    ASSERT_TRUE(WriteFile(save, kOld));
    const Way ways[] = {
        {"its path", [](const fs::path& s, std::string&) { return s; }},
        {"a hard link beside it",
         [](const fs::path& s, std::string& why) {
             return HardLink(s, s.parent_path() / "hard.sav", why);
         }},
        {"other letter case, folders and name",
         [](const fs::path& s, std::string&) { return fs::path(Upper(s.wstring())); }},
        {"/ for \\",
         [](const fs::path& s, std::string&) {
             std::wstring text = s.wstring();
             for (std::size_t i = 3; i < text.size(); ++i) {
                 text[i] = text[i] == L'\\' ? L'/' : text[i];
             }
             return fs::path(text);
         }},
        {"the \\\\?\\ prefix",
         [](const fs::path& s, std::string&) { return fs::path(L"\\\\?\\" + s.wstring()); }},
        {"its short 8.3 name", ShortName},
        {".\\ and ..\\ in the path",
         [](const fs::path& s, std::string&) {
             return s.parent_path().parent_path() / "Other" / ".." / "Profiles" / "." /
                    s.filename();
         }},
        {"a hard link in another folder, in other case",
         [](const fs::path& s, std::string& why) {
             const fs::path at = s.parent_path().parent_path() / "Other" / "second.sav";
             return HardLink(s, at, why).empty() ? fs::path() : fs::path(Upper(at.wstring()));
         }},
        {"a symbolic link",
         [](const fs::path& s, std::string& why) {
             return SymbolicLink(s, s.parent_path().parent_path() / "link.sav", why);
         }},
    };
    std::vector<fs::path> paths;
    std::vector<const char*> names;
    for (const Way& way : ways) {
        std::string why;
        const fs::path path = way.make(save, why);
        if (path.empty()) {
            std::cout << "[ SKIPPED  ] " << way.name << ": " << why << '\n';
            continue;
        }
        paths.push_back(path);
        names.push_back(way.name);
    }
    const auto listed = [&](const fs::path& path) {
        std::vector<std::string> out;
        for (const BackupEntry& entry : BackupsOf(path, backups)) {
            out.push_back(entry.path);
        }
        return out;
    };
    std::vector<std::string> history;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(std::string("saved through ") + names[i] + ": " + paths[i].string());
        const std::string before = ReadFile(save);
        const std::string bytes = kNew + "saved.through|" + std::to_string(i) + "\n";
        FileLocation where;
        std::string made;
        try {
            OpenRegularForReading(paths[i], kMaxSaveSize, &where);
            ReplaceOptions options;
            options.keepBackup = true;
            options.backupRoot = backups;
            made = ReplaceFile(
                       where, [&](const ChunkSink& sink) { sink(bytes); }, options)
                       .backup;
        } catch (const UserError& error) {
            FAIL() << error.what();
        }
        EXPECT_EQ(ReadFile(platform::PathOfText(made)), before);
        history.insert(history.begin(), made);
        for (std::size_t j = 0; j < paths.size(); ++j) {
            EXPECT_EQ(listed(paths[j]), history) << "listed through " << names[j];
            EXPECT_EQ(ReadFile(paths[j]), bytes) << names[j] << " no longer the same file";
        }
    }
    // One folder of backups for all of them.
    std::vector<std::string> folders;
    for (const platform::FolderEntry& entry : platform::Folder::Open(backups).Entries()) {
        folders.push_back(entry.name);
    }
    EXPECT_EQ(folders.size(), 1u);
}

// Two saves of the same bytes beside each other keep apart, each with a
// second name of its own, whichever name or letter case lists them.
TEST(WindowsSave, DifferentFilesNeverShareAHistory) {
    const Scratch scratch;
    const Scratch elsewhere;
    const fs::path backups = elsewhere / "backups";
    const fs::path a = scratch / "a.sav";
    const fs::path b = scratch / "b.sav";
    ASSERT_TRUE(WriteFile(a, kOld));
    ASSERT_TRUE(WriteFile(b, kOld));
    std::string why;
    ASSERT_FALSE(HardLink(a, scratch / "a2.sav", why).empty()) << why;
    ASSERT_FALSE(HardLink(b, scratch / "b2.sav", why).empty()) << why;
    ASSERT_TRUE(SaveOver(scratch / "a2.sav", backups).saved);
    ASSERT_TRUE(SaveOver(b, backups).saved);
    const std::vector<BackupEntry> ofA = BackupsOf(a, backups);
    const std::vector<BackupEntry> ofB = BackupsOf(scratch / "b2.sav", backups);
    ASSERT_EQ(ofA.size(), 1u);
    ASSERT_EQ(ofB.size(), 1u);
    EXPECT_NE(ofA[0].path, ofB[0].path);
    EXPECT_EQ(BackupsOf(scratch / "A2.SAV", backups).front().path, ofA[0].path);
    EXPECT_EQ(BackupsOf(b, backups).front().path, ofB[0].path);
}

// A save under the 4 GB limit that a 32-bit program cannot hold: its view
// cannot be mapped (no 2 GB or more of free addresses in one piece), and
// reading it whole then finds no memory for it either. The open is refused
// with the reason in words, not ended by std::bad_alloc's text or a crash.
TEST(WindowsSave, ASaveTooLargeForA32BitProgramIsRefusedInWords) {
    if constexpr (sizeof(void*) >= 8) {
        GTEST_SKIP() << "a 64-bit program holds saves of these sizes";
    }
    const Scratch scratch;
    const fs::path path = scratch.Path() / L"large.sav";
    WriteFile(path, kOld);
    struct Case {
        const char* name;
        std::uint64_t size;
        EntryAccess access;
        bool mapped;
    };
    const std::uint64_t kGiB = std::uint64_t{1} << 30;
    const Case cases[] = {
        {"3 GB, read whole for the tree", 3 * kGiB, EntryAccess::Tree, false},
        {"3 GB, mapped for lines", 3 * kGiB, EntryAccess::Lines, true},
        {"one byte under 4 GB, read whole", kMaxSaveSize - 1, EntryAccess::Tree, false},
        {"one byte under 4 GB, mapped", kMaxSaveSize - 1, EntryAccess::Lines, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Zeros after the save's own bytes: a sparse file where the
            // file system has them, so no gigabytes are written.
            HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            LARGE_INTEGER at;
            at.QuadPart = static_cast<LONGLONG>(c.size);
            const bool grown =
                ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
            ::CloseHandle(file);
            ASSERT_TRUE(grown);
        }
        SaveDocument document;
        if (c.mapped) {
            document.MapOnOpen();
        }
        try {
            document.Open(path, c.access);
            ADD_FAILURE() << "opened";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(NoMemoryForSaveReason()), std::string::npos)
                << e.what();
        }
    }
    // Nothing of the refused opens stays in the way of a save that fits.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(kOld.size());
    ASSERT_TRUE(::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file));
    ::CloseHandle(file);
    SaveDocument document;
    EXPECT_EQ(document.Open(path), OpenResult::Accepted);
}

} // namespace
} // namespace velmoria
