/*
 * Tests SaveDocument's Open and Save against real files in a temporary folder. Snapshot records
 * every entry under a folder, hidden ones included, together with each file's bytes, and
 * SameFolder compares two snapshots. This lets a test check that a save changed exactly its
 * target, or that a failed one changed nothing. The cases cover byte-exact round trips, refusing
 * files that are not saves, open errors that empty the document, and keeping permissions and
 * symlinks. They also cover refusing to save without a level, targets that cannot be written, and
 * writes cut short by a file size limit set in a child process.
 */
#include "document/SaveDocument.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"
#include "window/PathBridge.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using testing::Header;
using testing::Join;
using testing::ReadFile;
using testing::SaveBytes;
using testing::WriteFile;

using Folder = std::map<std::string, std::string>;

// Every file and folder under root, hidden ones included, with the files' bytes.
Folder Snapshot(const QString& root) {
    Folder out;
    // Hidden and System entries are included, so a dot-named or special file left in the folder
    // counts as a difference.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to root, so two snapshots of the same folder match entry for entry by
        // name.
        const std::string name = QDir(root).relativeFilePath(path).toStdString();
        // A folder maps to a marker instead of contents, so a folder replaced by a file, or a file
        // by a folder, still shows up as a change.
        out[name] = it.fileInfo().isDir() ? std::string("<folder>") : ReadFile(path);
    }
    return out;
}

// Compares two snapshots without printing megabytes of file contents.
::testing::AssertionResult SameFolder(const Folder& before, const Folder& after) {
    // The first pass finds entries that are gone or changed, and the second finds new ones. Only
    // the first difference is reported.
    for (const auto& [name, bytes] : before) {
        const auto it = after.find(name);
        if (it == after.end()) {
            return ::testing::AssertionFailure() << name << " is gone";
        }
        if (it->second != bytes) {
            // Given both ranges, std::mismatch stops at the shorter end. When one file is a prefix
            // of the other, the offset reported is the shorter length.
            const auto diff =
                std::mismatch(bytes.begin(), bytes.end(), it->second.begin(), it->second.end());
            return ::testing::AssertionFailure()
                   << name << " changed: " << bytes.size() << " bytes before, " << it->second.size()
                   << " after, first difference at offset " << (diff.first - bytes.begin());
        }
    }
    for (const auto& [name, bytes] : after) {
        if (before.find(name) == before.end()) {
            return ::testing::AssertionFailure()
                   << name << " is new (" << bytes.size() << " bytes)";
        }
    }
    return ::testing::AssertionSuccess();
}

std::string Quoted(const QString& path) {
    // The path is encoded the way QFile encodes file names and put in double quotes, which is the
    // form the tests look for in error messages.
    return "\"" + QFile::encodeName(path).toStdString() + "\"";
}

std::string SmallSave() {
    // The file uses CR LF breaks and an uppercase level. The round-trip test expects the saved
    // file to come back with plain LF breaks and the level in lowercase.
    return SaveBytes(Join(Header("Old run", "CABH"), {"Table|saved", "saved.Global.rank|3"}),
                     "\r\n");
}

// About three megabytes of entries, so the writer hands over several pieces.
std::string BigSave() {
    std::vector<std::string> entries;
    // Every 200th entry is a Table line. Adding 1000000 gives every variable name seven digits, so
    // each line is roughly 30 bytes and 100000 of them pass the 2 MiB the test requires.
    for (int i = 0; i < 100000; ++i) {
        entries.push_back(i % 200 == 0 ? "Table|t" + std::to_string(i)
                                       : "saved.Global.var" + std::to_string(1000000 + i) + "|" +
                                             std::to_string(i));
    }
    return SaveBytes(Join(Header("Big run", "CASA"), entries));
}

class SaveToDiskTest : public ::testing::Test {
protected:
    // If the temporary folder could not be made, the test stops here before touching any files.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString PathOf(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

TEST_F(SaveToDiskTest, WritesExactlyTheComposedBytesAndNothingElse) {
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(SmallSave()), OpenResult::Accepted);
    // Entry 1 is changed, and the file is then compared with ComposeAll, whatever that produces
    // for the edit.
    ASSERT_TRUE(doc.CommitValue(1, " 9 "));
    const QString path = PathOf("save.sav");

    doc.Save(ToFsPath(path)); // a new file
    EXPECT_EQ(ReadFile(path), doc.ComposeAll());

    // Over a longer file: nothing of the old bytes may remain at the end.
    EXPECT_TRUE(WriteFile(path, std::string(100000, 'x')));
    doc.Save(ToFsPath(path));
    EXPECT_EQ(ReadFile(path), doc.ComposeAll());
    // A folder holding only save.sav shows that the save left no other file behind, such as a
    // temporary or backup copy.
    EXPECT_TRUE(SameFolder(Folder{{"save.sav", doc.ComposeAll()}}, Snapshot(dir_.path())));
}

TEST_F(SaveToDiskTest, OpenThenSaveWithoutEditsTwiceWritesTheSameBytes) {
    const QString path = PathOf("save.sav");
    EXPECT_TRUE(WriteFile(path, SmallSave()));
    SaveDocument doc;
    ASSERT_EQ(doc.Open(ToFsPath(path)), OpenResult::Accepted);
    EXPECT_EQ(doc.SaveName(), "Old run");
    ASSERT_EQ(doc.Tree().Count(), 2u);
    doc.Save(ToFsPath(path));
    const std::string first = ReadFile(path);
    EXPECT_EQ(first,
              SaveBytes(Join(Header("Old run", "cabh"), {"Table|saved", "saved.Global.rank|3"})));
    // A second open and save of the first result gives the same bytes, so the rewritten form is
    // stable.
    SaveDocument again;
    ASSERT_EQ(again.Open(ToFsPath(path)), OpenResult::Accepted);
    again.Save(ToFsPath(path));
    EXPECT_EQ(ReadFile(path), first);
}

TEST_F(SaveToDiskTest, OpenRefusesAFileThatIsNotASave) {
    const QString path = PathOf("notes.txt");
    // Text without the zero prefix is refused with a result rather than an exception, and the
    // document stays empty.
    EXPECT_TRUE(WriteFile(path, "just some text\n1\n2\n3\n4\n5\n6\n"));
    SaveDocument doc;
    EXPECT_EQ(doc.Open(ToFsPath(path)), OpenResult::Refused);
    EXPECT_EQ(doc.Tree().Count(), 0u);
}

TEST_F(SaveToDiskTest, OpenErrorsNameTheFileAndLeaveTheDocumentEmpty) {
    QDir(dir_.path()).mkdir("folder");
    for (const QString& path : {PathOf("missing.sav"), PathOf("folder")}) {
        SaveDocument doc;
        // The document holds a save before each failing Open, so these checks show that a failed
        // Open clears the tree, the name and the level, not just that nothing was ever loaded.
        ASSERT_EQ(doc.OpenBytes(SmallSave()), OpenResult::Accepted);
        try {
            doc.Open(ToFsPath(path));
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const FileError& e) {
            const std::string message = e.what();
            // Calling rfind from position 0 and getting 0 is a starts-with check.
            EXPECT_EQ(message.rfind("Cannot open file " + Quoted(path) + ". ", 0), 0u) << message;
        }
        EXPECT_EQ(doc.Tree().Count(), 0u);
        EXPECT_EQ(doc.SaveName(), "");
        EXPECT_EQ(doc.LevelIndex(), -1);
    }
}

TEST_F(SaveToDiskTest, ReplacingTheFileKeepsItsPermissionsAndLinks) {
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(SmallSave()), OpenResult::Accepted);
    const QString path = PathOf("save.sav");
    EXPECT_TRUE(WriteFile(path, SmallSave()));
    const QFileDevice::Permissions mode =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    doc.Save(ToFsPath(path));
    // The user bits are masked out before comparing, so only the owner and group bits set above
    // are compared.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);

    // Saving through a link writes the file it points to and keeps the link.
    const QString link = PathOf("link.sav");
    ASSERT_TRUE(QFile::link(path, link));
    doc.SetSaveName("Through the link");
    // Saving through the link must write the file it points to and must not replace the link with
    // a plain file.
    doc.Save(ToFsPath(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(ReadFile(path) == doc.ComposeAll());
}

TEST_F(SaveToDiskTest, SaveWithoutALevelWritesNothing) {
    SaveDocument doc;
    // "NOPE" as the level makes Save throw NoLevelError, both over an existing file and at a new
    // path, and the folder must stay as it was.
    ASSERT_EQ(doc.OpenBytes(SaveBytes(Join(Header("n", "NOPE"), {"a|1"}))), OpenResult::Accepted);
    const QString existing = PathOf("existing.sav");
    EXPECT_TRUE(WriteFile(existing, SmallSave()));
    const auto before = Snapshot(dir_.path());
    EXPECT_THROW(doc.Save(ToFsPath(existing)), NoLevelError);
    EXPECT_THROW(doc.Save(ToFsPath(PathOf("new.sav"))), NoLevelError);
    EXPECT_TRUE(SameFolder(before, Snapshot(dir_.path())));
}

struct FailedSaveCase {
    const char* label;
    // Prepares the folder and returns the path the save goes to.
    std::function<QString(const QTemporaryDir&)> prepare;
};

TEST_F(SaveToDiskTest, AFailedSaveThrowsNamingTheFileAndChangesNothing) {
    const FailedSaveCase cases[] = {
        {"the target's folder was removed",
         [](const QTemporaryDir& dir) {
             QDir(dir.path()).mkdir("gone");
             // Making the folder and then removing it gives a target whose parent folder no longer
             // exists.
             QDir(dir.filePath("gone")).removeRecursively();
             return dir.filePath("gone/save.sav");
         }},
        {"the target is a folder",
         [](const QTemporaryDir& dir) {
             QDir(dir.path()).mkdir("save.sav");
             // The folder holds a file, so a save that removed or replaced the folder would show
             // in the snapshot.
             EXPECT_TRUE(WriteFile(dir.filePath("save.sav/inside.txt"), "keep me"));
             return dir.filePath("save.sav");
         }},
    };
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(SmallSave()), OpenResult::Accepted);
    for (const FailedSaveCase& c : cases) {
        // Each case gets its own fresh folder, so one case's leftovers cannot hide or cause a
        // difference in the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // An earlier save beside the target must not be touched either.
        EXPECT_TRUE(WriteFile(dir.filePath("other.sav"), SmallSave()));
        const QString path = c.prepare(dir);
        const auto before = Snapshot(dir.path());
        try {
            doc.Save(ToFsPath(path));
            ADD_FAILURE() << c.label << ": reported as saved";
        } catch (const FileError& e) {
            const std::string message = e.what();
            // Only "Cannot " is fixed, because the verb depends on which step failed. The quoted
            // path must still appear after " file ".
            EXPECT_EQ(message.rfind("Cannot ", 0), 0u) << c.label << ": " << message;
            EXPECT_NE(message.find(" file " + Quoted(path) + ". "), std::string::npos)
                << c.label << ": " << message;
        }
        EXPECT_TRUE(SameFolder(before, Snapshot(dir.path()))) << c.label;
    }
}

// Runs a save in a child process whose files may not grow past `limit`
// bytes, as on a full disk. The child's exit code tells what Save did.
enum ChildResult {
    // These values are the child's exit codes, which tell the parent how Save ended.
    kErrorNamingFile = 0,
    kReportedSaved = 1,
    kErrorWithoutName = 2,
    kOtherError = 3
};

int SaveUnderFileSizeLimit(SaveDocument& doc, const QString& path, rlim_t limit) {
    // Save runs inside the callable given to RunInChild, and the int it returns comes back as the
    // child's result.
    return testing::RunInChild([&]() -> int {
        // If the limit cannot be set, this reports kOtherError instead of running an unlimited
        // save.
        if (!testing::LimitFileSize(limit)) {
            return kOtherError;
        }
        try {
            doc.Save(ToFsPath(path));
            return kReportedSaved;
        } catch (const FileError& e) {
            // A FileError without the quoted path is counted apart from other failures, so a
            // message missing the file name is told from a message missing altogether.
            return std::string(e.what()).find(Quoted(path)) != std::string::npos
                       ? kErrorNamingFile
                       : kErrorWithoutName;
        } catch (...) {
            return kOtherError;
        }
    });
}

TEST_F(SaveToDiskTest, AWriteCutShortByTheFileSizeLimitKeepsTheOriginal) {
    const QString path = PathOf("save.sav");
    EXPECT_TRUE(WriteFile(path, SmallSave()));
    const auto before = Snapshot(dir_.path());

    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(BigSave()), OpenResult::Accepted);
    const std::size_t size = doc.ComposeAll().size();
    // 2u << 20 is 2 MiB. The save must be larger than that so the limits below can fall across
    // piece boundaries.
    ASSERT_GT(size, 2u << 20);

    // Cut inside the first piece, across a piece boundary, and a byte short of the end.
    for (rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{(1u << 20) + 12345}, rlim_t{size - 1}}) {
        EXPECT_EQ(SaveUnderFileSizeLimit(doc, path, limit), kErrorNamingFile) << "limit " << limit;
        // After every cut-short save, the folder, including the original small save, must match
        // the snapshot byte for byte.
        EXPECT_TRUE(SameFolder(before, Snapshot(dir_.path()))) << "limit " << limit;
    }
    // With room enough the same save goes through.
    EXPECT_EQ(SaveUnderFileSizeLimit(doc, path, size), kReportedSaved);
    EXPECT_TRUE(ReadFile(path) == doc.ComposeAll());
}

} // namespace
} // namespace velmoria
