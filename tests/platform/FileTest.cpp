/*
 * Tests the platform file layer against the real file system, each case in its own Scratch folder:
 * opening and what is refused, status and identity, path text, removing and resolving, reading and
 * writing at offsets, creating without overwriting, copying bytes and attributes, locks, flushing
 * folders and mapping pages and files. Failures are told apart by the ErrorKind of the SystemError
 * thrown, through KindOf. Cases needing signals, resource limits, another user or another process
 * run in forked children from the ChildProcess helpers. A HangGuard alarm turns an open that would
 * block into a failed run instead of a wait.
 */
#include "platform/File.h"

#include "platform/Folder.h"
#include "platform/Memory.h"
#include "tests/platform/Checks.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"

#include <cstring>
#include <gtest/gtest.h>

// FIFOs, signals, setrlimit, modes, extended attributes and flock from a
// forked child are POSIX's; the Windows cases are in WindowsTest.cpp.
#ifndef _WIN32
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace velmoria::platform {
namespace {

using testing::KindOf;
using testing::ReadFile;
using testing::Scratch;
using testing::WriteFile;

namespace fs = std::filesystem;

// More than one read or copy buffer, with every byte value in it.
std::string Pattern(std::size_t size) {
    // Byte i is (i * 131 + i / 251) mod 256. Bytes 256 apart differ by 1 or 2, because i / 251
    // grows by that much, so data written or read at an offset off by 256 is caught. Example: byte
    // 1 is 131, byte 251 is 114.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    }
    return bytes;
}

#ifndef _WIN32
// Kills a call that would hang, so the test fails instead of waiting forever.
struct HangGuard {
    // After 10 seconds SIGALRM is raised; its default action ends the process, so a hanging call
    // ends the run. The destructor cancels the alarm.
    HangGuard() { ::alarm(10); }
    ~HangGuard() { ::alarm(0); }
};

// ErrorKind::Other when the open succeeds, which the callers never expect.
ErrorKind KindOfOpening(const fs::path& path) {
    return testing::KindOf([&] { OpenForReading(path); });
}

TEST(OpenForReading, GivesTheFileItsIdentityAndSize) {
    Scratch scratch;
    const fs::path path = scratch / "save.sav";
    ASSERT_TRUE(WriteFile(path, "12345"));
    // The hard link raises the link count to 2 and shares the identity; "other" has the same
    // content but must differ, so identity does not come from content.
    fs::create_hard_link(path, scratch / "second");
    ASSERT_TRUE(WriteFile(scratch / "other", "12345"));

    const File file = OpenForReading(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const FileStatus status = file.Status();
    EXPECT_EQ(status.kind, FileKind::Regular);
    EXPECT_EQ(status.size, 5u);
    EXPECT_EQ(status.links, 2u);
    // On POSIX the identity is the device and inode number, with 0 in the third field.
    EXPECT_EQ(status.id, (FileIdentity{st.st_dev, st.st_ino, 0}));
    EXPECT_EQ(OpenForReading(scratch / "second").Identity(), status.id);
    EXPECT_NE(OpenForReading(scratch / "other").Identity(), status.id);
    // Reads block again once the file is known to be regular.
    EXPECT_EQ(::fcntl(static_cast<int>(file.NativeHandle()), F_GETFL) & O_NONBLOCK, 0);
}

TEST(OpenForReading, RefusesWhatIsNoRegularFileWithoutWaiting) {
    Scratch scratch;
    const fs::path fifo = scratch / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", scratch / "zero");
    fs::create_symlink(fifo, scratch / "to-fifo");
    // Opening a FIFO for reading can block until a writer appears, so the guard covers every open
    // below.
    const HangGuard guard;
    EXPECT_EQ(KindOfOpening(fifo), ErrorKind::NotRegular);
    EXPECT_EQ(KindOfOpening(scratch / "to-fifo"), ErrorKind::NotRegular);
    EXPECT_EQ(KindOfOpening(scratch / "zero"), ErrorKind::NotRegular);
    // A folder is refused like a FIFO or a device.
    EXPECT_EQ(KindOfOpening(scratch.Path()), ErrorKind::NotRegular);
    EXPECT_EQ(KindOfOpening(scratch / "missing"), ErrorKind::NotFound);
}

TEST(SystemError, CarriesTheSystemsNumberAndText) {
    Scratch scratch;
    try {
        OpenForReading(scratch / "missing");
        FAIL() << "a missing file was opened";
    } catch (const SystemError& error) {
        // Code is the errno value and Text its strerror text.
        EXPECT_EQ(error.Code(), ENOENT);
        EXPECT_EQ(error.Text(), std::strerror(ENOENT));
    }
}

// A name through a linked folder, and a link that leads nowhere.
TEST(PathStatus, FollowsLinksOnlyWhenAsked) {
    Scratch scratch;
    fs::create_directory(scratch / "real");
    ASSERT_TRUE(WriteFile(scratch / "real" / "save.sav", "12345"));
    fs::create_directory_symlink("real", scratch / "linked");
    fs::create_symlink("gone.sav", scratch / "dangling");
    // Following links, the name through the linked folder reaches the real file, with the same
    // identity.
    const FileStatus file = PathStatus(scratch / "linked" / "save.sav", true);
    EXPECT_EQ(file.kind, FileKind::Regular);
    EXPECT_EQ(file.size, 5u);
    EXPECT_EQ(file.id, OpenForReading(scratch / "real" / "save.sav").Identity());
    // Without following, the link itself is reported; following it gives the folder it leads to. A
    // dangling link is a Link until followed, and then NotFound.
    EXPECT_EQ(PathStatus(scratch / "linked", false).kind, FileKind::Link);
    EXPECT_EQ(PathStatus(scratch / "linked", true).kind, FileKind::Folder);
    EXPECT_EQ(PathStatus(scratch / "dangling", false).kind, FileKind::Link);
    EXPECT_EQ(KindOf([&] { PathStatus(scratch / "dangling", true); }), ErrorKind::NotFound);

    const fs::path resolved = ResolvedPath(scratch / "linked" / "." / "save.sav");
    // Compared with the resolved scratch folder, since the scratch path may itself pass through
    // links.
    EXPECT_EQ(resolved, ResolvedPath(scratch.Path()) / "real" / "save.sav");
    EXPECT_EQ(KindOf([&] { ResolvedPath(scratch / "dangling"); }), ErrorKind::NotFound);
}

// A name's bytes are the path's whatever they are, invalid UTF-8 included.
TEST(PathText, IsTheNamesBytes) {
    const std::string bytes = "slot \xff\xfe \xc3\xa9.sav";
    // The bytes must come back unchanged both ways, with no conversion or replacement of bytes
    // that are no valid UTF-8.
    EXPECT_EQ(PathOfText(bytes).native(), bytes);
    EXPECT_EQ(PathText(PathOfText(bytes)), bytes);
}

#endif

// The Windows names of a path's text are UTF-8, on every system the same.
TEST(PathText, RoundTripsNamesInEveryScript) {
    const std::u8string name = u8"Αποθήκευση セーブ.sav";
    // Copies the UTF-8 code units byte for byte into a std::string.
    const std::string text(name.begin(), name.end());
    EXPECT_EQ(PathOfText(text), fs::path(name));
    EXPECT_EQ(PathText(fs::path(name)), text);
}

TEST(RemoveFile, RemovesAFileOnceAndSaysWhenItCouldNot) {
    Scratch scratch;
    ASSERT_TRUE(WriteFile(scratch / "old.sav", "x"));
    EXPECT_TRUE(RemoveFile(scratch / "old.sav"));
    EXPECT_EQ(ReadFile(scratch / "old.sav"), "<missing>");
    // A second removal reports false rather than throwing, and so does a folder.
    EXPECT_FALSE(RemoveFile(scratch / "old.sav"));
    EXPECT_FALSE(RemoveFile(scratch.Path())) << "a folder is no file to remove";
}

TEST(ResolvedPath, GivesTheFullNameWithoutDotsAndRefusesAMissingOne) {
    Scratch scratch;
    fs::create_directory(scratch / "sub");
    ASSERT_TRUE(WriteFile(scratch / "save.sav", "x"));
    // The ".." goes back out of "sub", so the result names the file in the scratch folder.
    const fs::path resolved = ResolvedPath(scratch / "sub" / ".." / "save.sav");
    EXPECT_TRUE(resolved.is_absolute()) << resolved.string();
    EXPECT_EQ(resolved.filename(), "save.sav");
    // Same identity as opening the file directly, so the resolved name reaches the same file.
    EXPECT_EQ(PathStatus(resolved, true).id, OpenForReading(scratch / "save.sav").Identity());
    EXPECT_EQ(PathStatus(scratch / "sub", false).kind, FileKind::Folder);
    EXPECT_EQ(KindOf([&] { ResolvedPath(scratch / "missing.sav"); }), ErrorKind::NotFound);
    EXPECT_EQ(KindOf([&] { PathStatus(scratch / "missing.sav", false); }), ErrorKind::NotFound);
}

TEST(File, WritesAndReadsWholeBuffersAtAnyOffset) {
    Scratch scratch;
    const std::string bytes = Pattern(200'000);
    // 200000 bytes is meant to be more than one read or copy buffer, so whole-buffer loops are
    // exercised.
    File file = CreateNewFile(scratch / "f");
    file.WriteAll(bytes);
    file.WriteAllAt("XYZ", 100'000);
    file.Flush();
    file.FlushData();
    std::string expected = bytes;
    // The expected content is the pattern with three bytes replaced at offset 100000.
    expected.replace(100'000, 3, "XYZ");

    const File reader = OpenForReading(scratch / "f");
    EXPECT_EQ(reader.ReadAll(), expected);
    // Four zeroed bytes: after reading three, the fourth stays a terminator for EXPECT_STREQ.
    char piece[4] = {};
    EXPECT_EQ(reader.ReadAt(piece, 3, 100'000), 3u);
    EXPECT_STREQ(piece, "XYZ");
    // A read starting exactly at the end returns 0 rather than failing.
    EXPECT_EQ(reader.ReadAt(piece, 3, bytes.size()), 0u);

    // Truncating through the writing handle must be seen by the other handle's ReadAll and Size,
    // which give the new length of 10.
    file.Truncate(10);
    EXPECT_EQ(reader.ReadAll(), bytes.substr(0, 10));
    EXPECT_EQ(reader.Size(), 10u);
}

#ifndef _WIN32
TEST(File, ReadSomeGoesOnAfterASignalInterruptsIt) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Both pipe ends are owned by File from here and closed by it.
    File reader = File::Adopt(pipeEnds[0]);
    File writer = File::Adopt(pipeEnds[1]);
    // No SA_RESTART: the signal makes the waiting read fail with EINTR.
    struct sigaction action {};
    // The handler does nothing; the signal is only there to interrupt the read.
    action.sa_handler = [](int) {};
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &before), 0);
    // The child writes "late" after 300 ms, so the read waits through about fifteen interruptions.
    const pid_t child = testing::StartChild([&] {
        ::usleep(300'000);
        writer.WriteAll("late");
        return 0;
    });
    // The parent's write end is closed so only the child can write, and the read ends once the
    // child exits.
    writer.Close();
    // Fires first after 20000 µs and then every 20000 µs until switched off.
    const itimerval every{{0, 20'000}, {0, 20'000}};
    ::setitimer(ITIMER_REAL, &every, nullptr);
    char got[8] = {};
    std::size_t n = 0;
    try {
        n = reader.ReadSome(got, sizeof got);
    } catch (const SystemError& error) {
        ADD_FAILURE() << "interrupted read failed: " << error.what();
    }
    // Timer and handler are restored before the checks, so no signal reaches later tests.
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &before, nullptr);
    // Only n bytes count, so the read must return exactly the four written bytes.
    EXPECT_EQ(std::string(got, n), "late");
    EXPECT_EQ(testing::WaitForChild(child), 0);
}

TEST(File, AWriteBeyondTheFileSizeLimitIsAFullDisk) {
    Scratch scratch;
    const fs::path path = scratch / "limited";
    // Run in a child so the file size limit binds only that process. Exit 2 means the limit could
    // not be set, 3 another error kind, 4 no error, and 0 a write refused as NoSpace.
    const int code = testing::RunInChild([&] {
        if (!testing::LimitFileSize(4096)) {
            return 2;
        }
        File file = CreateNewFile(path);
        try {
            file.WriteAll(Pattern(100'000));
        } catch (const SystemError& error) {
            return error.Kind() == ErrorKind::NoSpace ? 0 : 3;
        }
        return 4;
    });
    EXPECT_EQ(code, 0);
}

TEST(CreateNewFile, NeverOpensWhatIsThereAlready) {
    Scratch scratch;
    ASSERT_TRUE(WriteFile(scratch / "taken", "mine"));
    // The dangling link's target does not exist, so only refusing to follow the link keeps
    // "elsewhere" from being created.
    fs::create_symlink(scratch / "elsewhere", scratch / "dangling");
    for (const char* name : {"taken", "dangling"}) {
        SCOPED_TRACE(name);
        try {
            CreateNewFile(scratch / name);
            ADD_FAILURE() << "created over an existing name";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::Exists);
        }
    }
    // The existing file keeps its content and the link target is still absent.
    EXPECT_EQ(ReadFile(scratch / "taken"), "mine");
    EXPECT_FALSE(fs::exists(scratch / "elsewhere"));
}

TEST(CreateNewFile, GivesTheOrdinaryPermissions) {
    Scratch scratch;
    // With umask 027 a file requested as 0666 becomes 0666 & ~027 = 0640; umask is process-wide,
    // so the old one is restored at once.
    const mode_t before = ::umask(027);
    const File file = CreateNewFile(scratch / "new");
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat((scratch / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

#endif

TEST(CopyFileBytes, CopiesEveryByteAndEndsWhereTheSourceEnds) {
    Scratch scratch;
    const std::string bytes = Pattern(300'000);
    ASSERT_TRUE(WriteFile(scratch / "from", bytes));
    // The destination starts longer than the source, 400000 bytes against 300000, so the copy must
    // also cut off the rest.
    ASSERT_TRUE(WriteFile(scratch / "to", Pattern(400'000)));
    const File from = OpenForReading(scratch / "from");
    File to = Folder::Open(scratch.Path()).OpenForWriting("to");
    CopyFileBytes(from, to);
    EXPECT_EQ(ReadFile(scratch / "to"), bytes);
}

#ifndef _WIN32
TEST(CopyOwnerAndAttributes, GivesTheModeAndExtendedAttributes) {
    Scratch scratch;
    ASSERT_TRUE(WriteFile(scratch / "old", "old"));
    ASSERT_EQ(::chmod((scratch / "old").c_str(), 0640), 0);
    // Extended attributes are only checked when the file system accepted one on the source.
    const bool xattrs = ::setxattr((scratch / "old").c_str(), "user.velmoria", "kept", 4, 0) == 0;
    const File from = OpenForReading(scratch / "old");
    File to = CreateNewFile(scratch / "new");
    EXPECT_TRUE(CopyOwnerAndAttributes(from, to));
    struct stat st {};
    ASSERT_EQ(::stat((scratch / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (xattrs) {
        char value[8] = {};
        // getxattr returns the value's length, 4 for "kept".
        EXPECT_EQ(::getxattr((scratch / "new").c_str(), "user.velmoria", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}

TEST(CopyOwnerAndAttributes, IsFalseWhenTheOwnerCannotBeGiven) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a file of another user";
    }
    Scratch scratch;
    ::chmod(scratch.Path().c_str(), 0777);
    ASSERT_TRUE(WriteFile(scratch / "roots", "x"));
    ASSERT_EQ(::chmod((scratch / "roots").c_str(), 0644), 0);
    // The child's exit is 0 when the copy reports false, 1 when it claims success, and 2 when
    // dropping to nobody failed.
    const int code = testing::RunInChild([&] {
        if (!testing::DropToNobody()) {
            return 2;
        }
        const File from = OpenForReading(scratch / "roots");
        File to = CreateNewFile(scratch / "nobodys");
        return CopyOwnerAndAttributes(from, to) ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
}

// flock locks belong to an open file: a child opening the file itself
// contends with the parent's lock as another process would.
TEST(FileLock, IsSeenByAnotherProcess) {
    Scratch scratch;
    const fs::path path = scratch / "locked.sav";
    ASSERT_TRUE(WriteFile(path, "x"));
    File held = OpenForReading(path);
    held.Lock();

    // The child returns 0 when TryLock fails, as it must while the parent holds the lock.
    EXPECT_EQ(testing::RunInChild([&] { return OpenForReading(path).TryLock() ? 1 : 0; }), 0);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The waiter blocks in Lock and writes 'L' on the pipe only once it holds the lock.
    const pid_t waiter = testing::StartChild([&] {
        File mine = OpenForReading(path);
        mine.Lock();
        const char done = 'L';
        return ::write(ready[1], &done, 1) == 1 ? 0 : 2;
    });
    ::close(ready[1]);
    pollfd waiting{ready[0], POLLIN, 0};
    // No byte within 300 ms: the waiter did not get the lock while it was held.
    EXPECT_EQ(::poll(&waiting, 1, 300), 0) << "the lock was granted while held";
    held.Unlock();
    // After Unlock the byte must arrive within 10 seconds.
    EXPECT_EQ(::poll(&waiting, 1, 10'000), 1) << "the lock was not granted once free";
    EXPECT_EQ(testing::WaitForChild(waiter), 0);
    ::close(ready[0]);

    // With the waiter gone and its lock released, a new process gets the lock at once.
    EXPECT_EQ(testing::RunInChild([&] { return OpenForReading(path).TryLock() ? 0 : 1; }), 0);
}

#endif

TEST(FlushFolder, FlushesAFolderAndRefusesAFile) {
    Scratch scratch;
    EXPECT_NO_THROW(FlushFolder(scratch.Path()));
    ASSERT_TRUE(WriteFile(scratch / "f", "x"));
    // A regular file is refused with a SystemError.
    EXPECT_THROW(FlushFolder(scratch / "f"), SystemError);
}

TEST(MapPages, GivesAlignedWritableMemory) {
    // Three large pages plus 5 bytes, so the mapping must round up past a page boundary.
    const std::size_t size = 3 * kLargePageSize + 5;
    auto* block = static_cast<unsigned char*>(MapPages(size));
    // The block must start on a large-page boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kLargePageSize, 0u);
    std::memset(block, 0xA5, size);
    EXPECT_EQ(block[size - 1], 0xA5);
    UnmapPages(block, size);
    // A zero size is refused with std::bad_alloc.
    EXPECT_THROW(MapPages(0), std::bad_alloc);
}

TEST(MapFileForReading, GivesTheFilesBytesUntilUnmapped) {
    Scratch scratch;
    // 3 * 65536 + 17 bytes, so the length is no multiple of the page size.
    const std::string bytes = Pattern(3 * 65536 + 17);
    ASSERT_TRUE(WriteFile(scratch / "f", bytes));
    const File file = OpenForReading(scratch / "f");
    const char* mapped = MapFileForReading(file, bytes.size());
    EXPECT_EQ(std::string(mapped, bytes.size()), bytes);
    UnmapFile(mapped, bytes.size());
    // An ordinary map and read must not report the file as cut.
    EXPECT_FALSE(MappedFileWasCut());
}

#ifndef _WIN32
// Another program shortens the file while it is mapped: reading past its new
// end gives zeros and says so, instead of a SIGBUS ending the process.
TEST(MapFileForReading, AFileCutShortUnderneathReadsAsZerosAndIsTold) {
    Scratch scratch;
    // 64 pages of 4096 bytes; the file is then cut back to the first page while mapped.
    const std::size_t size = 64 * 4096;
    const std::string bytes = Pattern(size);
    ASSERT_TRUE(WriteFile(scratch / "f", bytes));
    const File file = OpenForReading(scratch / "f");
    const char* mapped = MapFileForReading(file, size);
    EXPECT_EQ(mapped[size - 1], bytes[size - 1]);
    ASSERT_EQ(::truncate((scratch / "f").c_str(), 4096), 0);
    EXPECT_EQ(std::memcmp(mapped, bytes.data(), 4096), 0); // what is left is as it was
    std::size_t nonZero = 0;
    // Every byte past the new end must read as zero.
    for (std::size_t i = 4096; i < size; ++i) {
        nonZero += mapped[i] != 0;
    }
    EXPECT_EQ(nonZero, 0u);
    // The cut is reported after the reads past the end.
    EXPECT_TRUE(MappedFileWasCut());
    UnmapFile(mapped, size);
}
#else
// Windows refuses to shorten a file that is mapped, so a reader of the
// mapping never sees it cut.
TEST(MapFileForReading, AMappedFileCannotBeCutShort) {
    Scratch scratch;
    const std::string bytes = Pattern(65536);
    ASSERT_TRUE(WriteFile(scratch / "f", bytes));
    const File file = OpenForReading(scratch / "f");
    const char* mapped = MapFileForReading(file, bytes.size());
    std::error_code error;
    // Shortening to 10 bytes while mapped must fail with an error code.
    fs::resize_file(scratch / "f", 10, error);
    EXPECT_TRUE(error) << "shortened while mapped";
    // The mapping still holds all the original bytes.
    EXPECT_EQ(std::string(mapped, bytes.size()), bytes);
    UnmapFile(mapped, bytes.size());
}
#endif

} // namespace
} // namespace velmoria::platform
