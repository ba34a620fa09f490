// The file situations of Windows: attributes, another program's handle and
// its sharing, long paths, names beyond ASCII, junctions, both separators,
// access lists; and the known folders, standard streams and error texts.
// Run under Wine in CI: where Wine cannot show a behaviour, the case says so
// and is skipped there rather than passed.

#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/KnownFolders.h"
#include "platform/PathIdentity.h"
#include "platform/Process.h"
#include "platform/SystemError.h"
#include "tests/platform/Checks.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"
#include "tests/support/WindowsFiles.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <thread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>
#include <winioctl.h>

namespace velmoria::platform {
namespace {

using testing::AttributesOf;
using testing::Held;
using testing::KindOf;
using testing::MakeJunction;
using testing::ReadFile;
using testing::RemoveJunction;
using testing::Scratch;
using testing::UnderWine;
using testing::WriteFile;

namespace fs = std::filesystem;

// Copies the UTF-8 code units byte for byte, because u8 literals are char8_t and do not convert to
// std::string.
std::string Utf8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

// The replace of a save as the core does it: a temporary beside it, its
// bytes flushed, then put in the save's place.
struct ReplaceCase {
    // Shown by SCOPED_TRACE for every check in the row and in the skip line.
    const char* situation;
    DWORD attributes;     // the save's, before the replace
    DWORD heldShare;      // another program's handle on the save, or none
    bool copyAttributes;  // CopyOwnerAndAttributes before the replace
    ErrorKind refusedAs;  // Other: the replace goes through
    const char* wineSkip; // why Wine cannot show this row
};

// A sentinel for heldShare that matches none of the share masks in the table.
constexpr DWORD kNotHeld = ~DWORD{0};

TEST(WindowsReplace, EachFileSituation) {
    const ReplaceCase cases[] = {
        {"a plain save", 0, kNotHeld, false, ErrorKind::Other, nullptr},
        {"a read-only save", FILE_ATTRIBUTE_READONLY, kNotHeld, false, ErrorKind::AccessDenied,
         nullptr},
        {"a hidden save, kept hidden", FILE_ATTRIBUTE_HIDDEN, kNotHeld, false, ErrorKind::Other,
         nullptr},
        {"a hidden save, its attributes given to the new file", FILE_ATTRIBUTE_HIDDEN, kNotHeld,
         true, ErrorKind::Other, nullptr},
        {"a save the game holds without delete sharing", 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
         false, ErrorKind::InUse, nullptr},
        {"a save the game holds with delete sharing", 0,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false, ErrorKind::Other, nullptr},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.situation);
        // Printing and continuing skips only this row, where GTEST_SKIP would end the whole test
        // and its remaining rows.
        if (c.wineSkip != nullptr && UnderWine()) {
            std::cout << "[ SKIPPED  ] " << c.situation << ": " << c.wineSkip << '\n';
            continue;
        }
        Scratch scratch;
        const fs::path save = scratch / "save.sav";
        ASSERT_TRUE(WriteFile(save, "old"));
        const Folder folder = Folder::Open(scratch.Path());
        std::string temp;
        {
            // The chosen name is written into temp, which RenameOver and the checks below use;
            // closing the block closes the temporary's handle before any attributes are set or
            // another handle is opened.
            File fresh = folder.CreateTemporary(".save.sav-", 6, temp);
            fresh.WriteAll("new");
            fresh.Flush();
            if (c.copyAttributes) {
                ASSERT_TRUE(CopyOwnerAndAttributes(OpenForReading(save), fresh));
            }
        }
        // A value of 0 leaves the save's attributes as WriteFile made them.
        if (c.attributes != 0) {
            ASSERT_NE(::SetFileAttributesW(save.c_str(), c.attributes), 0);
        }
        std::optional<Held> game;
        if (c.heldShare != kNotHeld) {
            game.emplace(save, GENERIC_READ, c.heldShare);
            ASSERT_NE(game->handle, INVALID_HANDLE_VALUE);
        }
        const ErrorKind got = KindOf([&] { folder.RenameOver(temp, folder, "save.sav"); });
        EXPECT_EQ(got, c.refusedAs);
        // A refusal must lose nothing. The continue skips the success checks, which would
        // contradict these.
        if (c.refusedAs != ErrorKind::Other) {
            // Nothing lost: the save as it was, the new bytes still beside it.
            EXPECT_EQ(ReadFile(save), "old");
            EXPECT_EQ(ReadFile(scratch / temp), "new");
            // Masking checks only the row's own bits. For the read-only row, AttributesOf(save) &
            // FILE_ATTRIBUTE_READONLY must still equal FILE_ATTRIBUTE_READONLY; other bits may
            // differ, and a row with 0 always passes.
            EXPECT_EQ(AttributesOf(save) & c.attributes, c.attributes);
            continue;
        }
        EXPECT_EQ(ReadFile(save), "new");
        EXPECT_FALSE(folder.Has(temp));
        EXPECT_EQ(AttributesOf(save) & c.attributes, c.attributes);
        // Only the row held with FILE_SHARE_DELETE reaches this point with a handle. The row held
        // without it is refused and leaves at the continue above.
        if (game) {
            EXPECT_EQ(game->Read(), "old") << "the game's handle keeps the file it opened";
        }
    }
}

// fresh stays open through RenameOver. Its identity matching the one now at "save.sav" shows the
// same file was moved into place rather than copied.
TEST(WindowsReplace, GoesThroughWithTheTemporaryStillOpen) {
    Scratch scratch;
    ASSERT_TRUE(WriteFile(scratch / "save.sav", "old"));
    const Folder folder = Folder::Open(scratch.Path());
    std::string temp;
    File fresh = folder.CreateTemporary(".save.sav-", 6, temp);
    fresh.WriteAll("new");
    fresh.Flush();
    folder.RenameOver(temp, folder, "save.sav");
    EXPECT_EQ(ReadFile(scratch / "save.sav"), "new");
    const FileIdentity moved = fresh.Identity();
    const FileIdentity atName = folder.StatusOf("save.sav").id;
    EXPECT_EQ(moved.index, atName.index);
    EXPECT_EQ(moved.indexHigh, atName.indexHigh);
    // Wine gives a renamed file's older handle a volume serial of 0.
    if (!UnderWine()) {
        EXPECT_EQ(moved.volume, atName.volume);
    }
}

TEST(WindowsFile, StaysOpenToTheGameWhileRead) {
    Scratch scratch;
    const fs::path save = scratch / "save.sav";
    ASSERT_TRUE(WriteFile(save, "12345"));
    const File reader = OpenForReading(save);
    {
        // Opening for read and write with this sharing succeeds only if the reader's handle shares
        // writing.
        const Held game(save, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_NE(game.handle, INVALID_HANDLE_VALUE) << "the editor's handle kept the game out";
    }
    // Even a rename by the game: the editor reads the file it opened.
    ASSERT_NE(::MoveFileExW(save.c_str(), (scratch / "moved.sav").c_str(), 0), 0);
    EXPECT_EQ(reader.ReadAll(), "12345");
}

TEST(WindowsFile, RefusesWhatIsNoRegularDiskFileWithoutWaiting) {
    Scratch scratch;
    EXPECT_EQ(KindOf([&] { OpenForReading(scratch.Path()); }), ErrorKind::NotRegular);
    // NUL is a device, so it is refused as NotRegular; a pipe name with no server behind it is
    // NotFound.
    EXPECT_EQ(KindOf([] { OpenForReading("NUL"); }), ErrorKind::NotRegular);
    EXPECT_EQ(KindOf([] { OpenForReading(R"(\\.\pipe\velmoria-no-such-pipe)"); }),
              ErrorKind::NotFound);
    EXPECT_EQ(KindOf([&] { OpenForReading(scratch / "missing"); }), ErrorKind::NotFound);
    const Folder folder = Folder::Open(scratch.Path());
    fs::create_directory(scratch / "sub");
    // A folder is refused by name inside a Folder too, for opening and for unlinking alike.
    EXPECT_EQ(KindOf([&] { folder.OpenForReading("sub"); }), ErrorKind::NotRegular);
    EXPECT_EQ(KindOf([&] { folder.OpenForWriting("sub"); }), ErrorKind::NotRegular);
    EXPECT_EQ(KindOf([&] { folder.UnlinkFile("sub"); }), ErrorKind::NotRegular);
}

// A name Windows would open as a device or change on the way is refused by
// every call, in any component, and no file is made.
TEST(WindowsFile, RefusesNamesWindowsWouldChange) {
    Scratch scratch;
    const Folder folder = Folder::Open(scratch.Path());
    struct Case {
        const char* what;
        fs::path path;
        ErrorKind kind;
        std::string reason;
    };
    // reason is a substring that must appear in the error text, so the message has to name the
    // offending component.
    const std::vector<Case> cases = {
        {"a device", scratch / "LPT1", ErrorKind::NotRegular, "\"LPT1\" is a device name"},
        {"with an extension, any case", scratch / "cOn.sav", ErrorKind::NotRegular, "device name"},
        {"a superscript digit", scratch / L"COM\u00b2.txt", ErrorKind::NotRegular, "device name"},
        {"a device folder", scratch / "aux" / "x.sav", ErrorKind::NotRegular,
         "\"aux\" is a device"},
        {"a trailing dot", scratch / "new.sav.", ErrorKind::Other, "ends in a dot or a space"},
        {"a trailing blank", scratch / "new.sav ", ErrorKind::Other, "ends in a dot or a space"},
        {"a folder ending in a blank", scratch / "dir " / "x.sav", ErrorKind::Other,
         "\"dir \" ends in a dot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each path goes through three calls; a call that does not throw is recorded as a failure
        // and the loop goes on.
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { OpenForReading(c.path); }, [&] { CreateNewFile(c.path); },
                 [&] { PathStatus(c.path, true); }}) {
            try {
                call();
                ADD_FAILURE() << "not refused";
            } catch (const SystemError& e) {
                EXPECT_EQ(e.Kind(), c.kind);
                EXPECT_NE(e.Text().find(c.reason), std::string::npos) << e.Text();
            }
        }
    }
    EXPECT_THROW(folder.CreateExclusive("prn.txt"), SystemError);
    EXPECT_THROW(folder.CreateExclusive("x.sav."), SystemError);
    // Empty shows that none of the refused calls, including CreateNewFile and CreateExclusive,
    // left a file behind.
    EXPECT_TRUE(fs::is_empty(scratch.Path()));
    // "." and ".." end in dots and are no names.
    EXPECT_NO_THROW(PathStatus(scratch / "." / "..", true));
}

TEST(WindowsFile, ErrorsCarryTheSystemsNumberAndText) {
    Scratch scratch;
    try {
        OpenForReading(scratch / "missing");
        FAIL() << "a missing file was opened";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.Code(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(error.Text(), SystemErrorText(ERROR_FILE_NOT_FOUND));
        EXPECT_FALSE(error.Text().empty());
        // The system's text must arrive as one line, with no carriage return or line feed left in
        // it.
        EXPECT_EQ(error.Text().find_first_of("\r\n"), std::string::npos) << error.Text();
    }
    // Each SystemError is built straight from a code. ERROR_INVALID_DATA stands for a code with no
    // kind of its own, which must fall to Other.
    const std::map<DWORD, ErrorKind> kinds = {
        {ERROR_SHARING_VIOLATION, ErrorKind::InUse},
        {ERROR_LOCK_VIOLATION, ErrorKind::InUse},
        {ERROR_ACCESS_DENIED, ErrorKind::AccessDenied},
        {ERROR_FILE_EXISTS, ErrorKind::Exists},
        {ERROR_ALREADY_EXISTS, ErrorKind::Exists},
        {ERROR_DISK_FULL, ErrorKind::NoSpace},
        {ERROR_PATH_NOT_FOUND, ErrorKind::NotFound},
        {ERROR_NOT_SAME_DEVICE, ErrorKind::CrossDevice},
        {ERROR_DIRECTORY, ErrorKind::NotFolder},
        {ERROR_INVALID_DATA, ErrorKind::Other},
    };
    for (const auto& [code, kind] : kinds) {
        SCOPED_TRACE(code);
        EXPECT_EQ(SystemError(code).Kind(), kind);
        EXPECT_EQ(SystemError(code).Code(), code);
    }
}

TEST(WindowsFile, HasOneIdentityByEveryNameAndSpelling) {
    Scratch scratch;
    const fs::path save = scratch / "save.sav";
    ASSERT_TRUE(WriteFile(save, "12345"));
    fs::create_hard_link(save, scratch / "second");
    ASSERT_TRUE(WriteFile(scratch / "other", "12345"));
    const FileStatus status = OpenForReading(save).Status();
    EXPECT_EQ(status.kind, FileKind::Regular);
    EXPECT_EQ(status.size, 5u);
    // Two, because of the hard link "second" made above.
    EXPECT_EQ(status.links, 2u);
    EXPECT_TRUE(status.ownedByUser);
    std::wstring backward = save.wstring();
    std::wstring forward = backward;
    std::replace(forward.begin(), forward.end(), L'\\', L'/');
    // Makes sure the path held backslashes, so the forward spelling is really a different string.
    ASSERT_NE(forward, backward);
    EXPECT_EQ(OpenForReading(fs::path(forward)).Identity(), status.id);
    EXPECT_EQ(OpenForReading(fs::path(backward)).Identity(), status.id);
    EXPECT_EQ(OpenForReading(scratch / "second").Identity(), status.id);
    // Same bytes, different file: the identity comes from the file, not from its content.
    EXPECT_NE(OpenForReading(scratch / "other").Identity(), status.id);
}

TEST(WindowsFile, WorksPastTheOldPathLimit) {
    Scratch scratch;
    // Five components of 61 characters give 305, plus separators and the scratch prefix, so the
    // path is past 300 and past the 260 of MAX_PATH.
    const std::string level(60, 'a');
    const fs::path relative =
        fs::path(level + "1") / (level + "2") / (level + "3") / (level + "4") / (level + "5");
    const fs::path deep = scratch / relative;
    ASSERT_GT(deep.native().size(), 300u);
    // create is true, so the missing levels are made; the returned Folder is the deepest one.
    const Folder folder = OpenFolderChain(scratch.Path(), relative, true);
    {
        File file = CreateNewFile(deep / "save.sav");
        file.WriteAll("old");
    }
    EXPECT_EQ(OpenForReading(deep / "save.sav").ReadAll(), "old");
    EXPECT_EQ(Folder::Open(deep).Status().id, folder.Status().id);
    std::string temp;
    // The returned File is a temporary, destroyed at the end of the statement, so it is closed
    // before the rename.
    folder.CreateTemporary(".save.sav-", 6, temp).WriteAll("new");
    folder.RenameOver(temp, folder, "save.sav");
    EXPECT_EQ(folder.OpenForReading("save.sav").ReadAll(), "new");
    // One entry means the temporary left no name behind after the rename.
    ASSERT_EQ(folder.Entries().size(), 1u);
    EXPECT_EQ(folder.Entries()[0].name, "save.sav");
    EXPECT_NO_THROW(FlushFolder(deep));
}

TEST(WindowsFile, TakesNamesInGreekAndJapanese) {
    Scratch scratch;
    const std::string greek = Utf8(u8"Αποθήκευση.sav");
    const std::string japanese = Utf8(u8"セーブデータ.sav");
    const std::string folderName = Utf8(u8"Παιχνίδια");
    const Folder folder = OpenFolderChain(scratch.Path(), fs::path(u8"Παιχνίδια"), true);
    folder.CreateExclusive(greek).WriteAll("greek");
    folder.CreateExclusive(japanese).WriteAll("japanese");

    std::map<std::string, FileKind> listed;
    for (const FolderEntry& entry : folder.Entries()) {
        listed[entry.name] = entry.kind;
    }
    EXPECT_EQ(listed, (std::map<std::string, FileKind>{{greek, FileKind::Regular},
                                                       {japanese, FileKind::Regular}}));
    // The Greek folder is the scratch folder's only entry, so at(0) is it, and its name comes back
    // as UTF-8.
    EXPECT_EQ(Folder::Open(scratch.Path()).Entries().at(0).name, folderName);
    // The same files by their UTF-16 paths.
    const fs::path games = scratch / fs::path(u8"Παιχνίδια");
    EXPECT_EQ(OpenForReading(games / fs::path(u8"Αποθήκευση.sav")).ReadAll(), "greek");
    EXPECT_EQ(ReadFile(games / fs::path(u8"セーブデータ.sav")), "japanese");
    EXPECT_EQ(folder.StatusOf(japanese).id,
              OpenForReading(games / fs::path(u8"セーブデータ.sav")).Identity());
}

TEST(WindowsFolder, RefusesAJunctionInAChain) {
    Scratch scratch;
    fs::create_directories(scratch / "elsewhere");
    fs::create_directory(scratch / "data");
    ASSERT_TRUE(MakeJunction(scratch / "data/velmoria-editor", scratch / "elsewhere"))
        << "no junction could be made";
    const Folder data = Folder::Open(scratch / "data");
    // StatusOf reports the junction itself as a Link and does not follow it to "elsewhere".
    EXPECT_EQ(data.StatusOf("velmoria-editor").kind, FileKind::Link);
    ASSERT_EQ(data.Entries().size(), 1u);
    EXPECT_EQ(data.Entries()[0].kind, FileKind::Link);
    EXPECT_EQ(KindOf([&] { data.OpenFolder("velmoria-editor"); }), ErrorKind::Link);
    EXPECT_EQ(KindOf([&] { data.UnlinkFile("velmoria-editor"); }), ErrorKind::NotRegular);
    // Both plain opening and creating must stop at the junction. The error text must name the
    // junction's component.
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create);
        try {
            OpenFolderChain(scratch / "data", "velmoria-editor/backups", create);
            ADD_FAILURE() << "went through the junction";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::Link);
            EXPECT_NE(std::string(error.what()).find("velmoria-editor"), std::string::npos)
                << error.what();
        }
    }
    // With create true a walk through the junction would have made "backups" there, so an empty
    // target shows nothing went through.
    EXPECT_TRUE(fs::is_empty(scratch / "elsewhere")) << "a folder was made through the junction";
}

// The save finder lists no file that may lead elsewhere: a junction is a
// reparse point, a plain file or folder is not, and a name that cannot be
// looked at (missing, a device's) is neither.
TEST(WindowsPathIdentity, TellsAReparsePointFromAPlainName) {
    Scratch scratch;
    ASSERT_TRUE(WriteFile(scratch / "plain.sav", "x"));
    fs::create_directory(scratch / "folder");
    ASSERT_TRUE(MakeJunction(scratch / "junction", scratch / "folder"))
        << "no junction could be made";
    struct Case {
        const char* name;
        std::optional<bool> reparse;
    };
    for (const Case& c : {Case{"plain.sav", false}, Case{"folder", false}, Case{"junction", true},
                          Case{"missing.sav", std::nullopt}, Case{"CON", std::nullopt}}) {
        EXPECT_EQ(IsReparsePoint(scratch / c.name), c.reparse) << c.name;
    }
    EXPECT_TRUE(RemoveJunction(scratch / "junction"));
}

TEST(WindowsFolder, TakesEitherSeparator) {
    Scratch scratch;
    fs::create_directories(scratch / "a" / "b");
    const FileIdentity b = Folder::Open(scratch / "a" / "b").Status().id;
    EXPECT_EQ(OpenFolderChain(scratch.Path(), "a/b", false).Status().id, b);
    EXPECT_EQ(OpenFolderChain(scratch.Path(), "a\\b\\", false).Status().id, b);
    EXPECT_EQ(Folder::Open(fs::path(scratch.Path().generic_wstring() + L"/a/b")).Status().id, b);
    // A name inside a folder is one name, never a path to elsewhere.
    const Folder top = Folder::Open(scratch.Path());
    EXPECT_EQ(KindOf([&] { top.OpenFolder("a\\b"); }), ErrorKind::NotFound);
    EXPECT_EQ(KindOf([&] { top.OpenFolder("a/b"); }), ErrorKind::NotFound);
}

// Everyone, allowed to add files to the folder: as a folder any user may
// write in on POSIX.
bool LetEveryoneAddFiles(const fs::path& folder) {
    // old points into descriptor's memory, so freeing descriptor frees both.
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &old, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    wchar_t everyone[] = L"EVERYONE";
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = FILE_ADD_FILE;
    access.grfAccessMode = GRANT_ACCESS;
    // NO_INHERITANCE limits the new entry to this one folder, so its subfolders keep their own
    // lists.
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.ptstrName = everyone;
    PACL now = nullptr;
    // The grant is merged into the existing list rather than replacing it, so the owner keeps its
    // access. Any failed step gives false.
    const bool ok = ::SetEntriesInAclW(1, &access, old, &now) == ERROR_SUCCESS &&
                    ::SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION, nullptr, nullptr, now,
                                            nullptr) == ERROR_SUCCESS;
    ::LocalFree(now);
    ::LocalFree(descriptor);
    return ok;
}

TEST(WindowsFolder, RefusesALevelOthersMayWriteIn) {
    Scratch scratch;
    fs::create_directories(scratch / "a/b/c");
    // The same chain opens before the grant, so the refusal below comes from the grant on the
    // middle level alone.
    EXPECT_NO_THROW(OpenFolderChain(scratch.Path(), "a/b/c", false));
    ASSERT_TRUE(LetEveryoneAddFiles(scratch / "a/b"));
    try {
        OpenFolderChain(scratch.Path(), "a/b/c", false);
        ADD_FAILURE() << "a level everyone may write in was taken";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::Unsafe);
        EXPECT_NE(std::string(error.what()).find("may be written by other users"),
                  std::string::npos)
            << error.what();
    }
}

TEST(WindowsFolder, RemovesNoFileAnotherProgramHoldsWithoutDeleteSharing) {
    Scratch scratch;
    ASSERT_TRUE(WriteFile(scratch / "kept", "x"));
    const Folder folder = Folder::Open(scratch.Path());
    {
        // Held shares only reading, so deleting the file conflicts with its handle.
        const Held game(scratch / "kept", GENERIC_READ, FILE_SHARE_READ);
        EXPECT_EQ(KindOf([&] { folder.UnlinkFile("kept"); }), ErrorKind::InUse);
    }
    EXPECT_EQ(ReadFile(scratch / "kept"), "x");
    // With the handle closed by the block, the same unlink goes through.
    folder.UnlinkFile("kept");
    EXPECT_FALSE(folder.Has("kept"));
}

// LockFileEx locks belong to a handle: a second handle in this process
// contends as another program's would.
TEST(WindowsLock, IsSeenByAnotherHandle) {
    Scratch scratch;
    const fs::path path = scratch / "locked.sav";
    ASSERT_TRUE(WriteFile(path, "x"));
    File held = OpenForReading(path);
    held.Lock();
    File other = OpenForReading(path);
    EXPECT_FALSE(other.TryLock());

    // Lock blocks while held owns the lock. The 300 ms wait expiring shows it waits rather than
    // fails, and once held unlocks it must finish within 10 s.
    std::future<void> waiter = std::async(std::launch::async, [&] { other.Lock(); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the lock was granted while held";
    held.Unlock();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the lock was not granted once free";
    // get rethrows anything Lock threw on the other thread.
    waiter.get();
    // Now other holds the lock, so held is the one refused until other unlocks.
    EXPECT_FALSE(held.TryLock());
    other.Unlock();
    EXPECT_TRUE(held.TryLock());
}

TEST(WindowsLock, LeavesTheBytesReadableByOthers) {
    if (UnderWine()) {
        GTEST_SKIP() << "Wine lets ReadFile read a range another handle has locked, so it "
                        "cannot show that the lock leaves the bytes readable";
    }
    Scratch scratch;
    ASSERT_TRUE(WriteFile(scratch / "locked.sav", "bytes"));
    File held = OpenForReading(scratch / "locked.sav");
    held.Lock();
    const Held game(scratch / "locked.sav", GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_EQ(game.Read(), "bytes");
}

fs::path KnownFolder(const KNOWNFOLDERID& id) {
    wchar_t* found = nullptr;
    // On success the path is allocated by the system and has to be freed with CoTaskMemFree once
    // copied.
    if (FAILED(::SHGetKnownFolderPath(id, 0, nullptr, &found))) {
        return {};
    }
    fs::path path(found);
    ::CoTaskMemFree(found);
    return path;
}

TEST(WindowsKnownFolders, AreTheSystemsOwn) {
    const fs::path local = KnownFolder(FOLDERID_LocalAppData);
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(UserDataFolder(), local);
    EXPECT_TRUE(fs::is_directory(UserDataFolder()));
    EXPECT_EQ(HomeFolder(), KnownFolder(FOLDERID_Profile));
    EXPECT_TRUE(HomeFolder().is_absolute());
    testing::ExpectTheRunningTestProgram();
}

TEST(WindowsKnownFolders, TakesTheEnvironmentAsUtf16) {
    const std::wstring name = L"VELMORIA_PLATFORM_TEST";
    // The value is set as UTF-16 and read back by a narrow name, so the Greek letters must survive
    // the conversion.
    ASSERT_EQ(::_wputenv_s(name.c_str(), L"C:\\Παιχνίδια"), 0);
    EXPECT_EQ(PathFromEnvironment("VELMORIA_PLATFORM_TEST"), fs::path(L"C:\\Παιχνίδια"));
    // An empty value must read as no path at all.
    ASSERT_EQ(::_wputenv_s(name.c_str(), L""), 0);
    EXPECT_EQ(PathFromEnvironment("VELMORIA_PLATFORM_TEST"), std::nullopt);
}

// Standard output and input put on a pipe of this process for the test's
// length, the reading end drained by a thread.
class StandardPipe {
public:
    // before_ is saved so the destructor can put the original standard handle back.
    explicit StandardPipe(DWORD which) : which_(which), before_(::GetStdHandle(which)) {
        // The pipe buffer holds 4096 bytes. A writer that sends more blocks until the reading end
        // is drained.
        ok_ = ::CreatePipe(&read_, &write_, nullptr, 1 << 12) != 0;
        if (ok_) {
            ::SetStdHandle(which_, which_ == STD_INPUT_HANDLE ? read_ : write_);
        }
    }
    ~StandardPipe() {
        ::SetStdHandle(which_, before_);
        CloseRead();
        CloseWrite();
    }
    StandardPipe(const StandardPipe&) = delete;
    StandardPipe& operator=(const StandardPipe&) = delete;
    bool Ok() const { return ok_; }
    HANDLE Read() const { return read_; }
    HANDLE Write() const { return write_; }
    // Closing an end early lets a test see a broken pipe, or the end of input.
    void CloseRead() {
        if (read_ != nullptr) {
            ::CloseHandle(read_);
            read_ = nullptr;
        }
    }
    void CloseWrite() {
        if (write_ != nullptr) {
            ::CloseHandle(write_);
            write_ = nullptr;
        }
    }

private:
    DWORD which_;
    HANDLE before_;
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
    bool ok_ = false;
};

TEST(WindowsStandardStreams, OutputTakesEveryByteUnchanged) {
    std::string text;
    for (int i = 0; text.size() < (std::size_t{1} << 20); ++i) {
        text += "line " + std::to_string(i) + "\n\x1a\r";
    }
    StandardPipe pipe(STD_OUTPUT_HANDLE);
    ASSERT_TRUE(pipe.Ok());
    // The pipe holds only 4096 bytes, so a reader must drain it on another thread while WriteAll
    // sends the whole MiB.
    std::future<std::string> reader = std::async(std::launch::async, [&] {
        std::string got;
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(pipe.Read(), buffer, sizeof buffer, &n, nullptr) != 0 && n > 0) {
            got.append(buffer, n);
            // The write end stays open until the pipe is destroyed, so the reader stops once it
            // has every byte instead of waiting for an end of file.
            if (got.size() >= text.size()) {
                break;
            }
        }
        return got;
    });
    // This must come before WriteAll so the bytes go out untranslated.
    UseBinaryStandardStreams();
    WriteAll(StandardStream::Output, text);
    EXPECT_EQ(reader.get(), text);
    // And the C library's own streams are binary from then on.
    EXPECT_EQ(::_setmode(::_fileno(stdout), _O_BINARY), _O_BINARY);
    EXPECT_EQ(::_setmode(::_fileno(stdin), _O_BINARY), _O_BINARY);
}

TEST(WindowsStandardStreams, AClosedPipeIsAnError) {
    StandardPipe pipe(STD_OUTPUT_HANDLE);
    ASSERT_TRUE(pipe.Ok());
    pipe.CloseRead();
    // With the read end closed the write fails, and WriteAll must report it by throwing.
    EXPECT_THROW(WriteAll(StandardStream::Output, "lost"), SystemError);
}

TEST(WindowsStandardStreams, InputReadsUntilItsEnd) {
    StandardPipe pipe(STD_INPUT_HANDLE);
    ASSERT_TRUE(pipe.Ok());
    DWORD wrote = 0;
    ASSERT_NE(::WriteFile(pipe.Write(), "piped\r\n", 7, &wrote, nullptr), 0);
    // Closing the write end gives the reader an end of input; without it, the loop would block.
    pipe.CloseWrite();
    char buffer[4];
    std::string got;
    // The 4-byte buffer makes the 7 bytes arrive as 4, then 3, then 0, which ends the loop. \r\n
    // is kept as sent.
    while (const std::size_t n = ReadStandardInput(buffer, sizeof buffer)) {
        got.append(buffer, n);
    }
    EXPECT_EQ(got, "piped\r\n");
}

TEST(WindowsStandardStreams, InputHasASizeOnlyWhenItIsAFile) {
    {
        StandardPipe pipe(STD_INPUT_HANDLE);
        ASSERT_TRUE(pipe.Ok());
        EXPECT_EQ(StandardInputFileSize(), std::nullopt) << "a pipe";
    }
    const Scratch scratch;
    // Eight NUL bytes plus "x\r\ny\n\x1a" make 14 bytes. The expected size counts them raw, with
    // no text translation.
    ASSERT_TRUE(WriteFile(scratch / "in.sav", std::string(8, '\0') + "x\r\ny\n\x1a"));
    HANDLE file = ::CreateFileW((scratch / "in.sav").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE before = ::GetStdHandle(STD_INPUT_HANDLE);
    ::SetStdHandle(STD_INPUT_HANDLE, file);
    // The handle is read, then standard input is restored and the file closed before the check.
    const std::optional<std::uint64_t> size = StandardInputFileSize();
    ::SetStdHandle(STD_INPUT_HANDLE, before);
    ::CloseHandle(file);
    EXPECT_EQ(size, std::optional<std::uint64_t>(14));
}

} // namespace
} // namespace velmoria::platform
