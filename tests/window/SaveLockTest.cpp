// The window's Save against velmoria-save edit: it holds the tool's lock from
// its check for a change on disk to its rename, so an edit that ends while
// the window waits is seen and asked about, never overwritten unasked.

#include "document/FileReplace.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/WindowFixture.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace velmoria;
using namespace velmoria::testing;

namespace {

std::string Save(const std::string& name, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> entries = {"Table|saved.Global", "saved.Global.rank|3"};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return SaveBytes(Join(Header(name, "bvwc"), entries));
}

// What an edit by the tool leaves: the file replaced by rename, or written
// over in place.
void WriteAsTool(const std::string& path, const std::string& bytes, bool rename) {
    if (rename) {
        const std::string next = path + ".next";
        WriteFile(next, bytes);
        std::rename(next.c_str(), path.c_str());
    } else {
        WriteFile(path, bytes);
    }
}

std::string g_probePath;
int g_probeResult = 0; // 1 when the lock was held at the rename, 2 when not

} // namespace

class SaveLockTest : public QObject, protected WindowFixture {
    Q_OBJECT

private:
    std::string path_;

    // The window with a save open and its name changed, so Save writes.
    void OpenAndEdit() {
        QVERIFY(MakeWindow(std::nullopt));
        path_ = WriteInto(QStringLiteral("profile.sav"), Save("Slot one")).toStdString();
        w_->OpenFile(QString::fromStdString(path_));
        QVERIFY(seam_->shown.isEmpty());
        ui_->EditFileName->setText(QStringLiteral("From the window"));
    }
    bool Logged(const QString& text) const {
        return ui_->MemoLog->Lines().join('\n').contains(text);
    }

private slots:
    void cleanup() {
        SetReplaceStepHookForTesting(nullptr);
        DropWindow();
    }

    void anEditEndingWhileTheWindowWaitsIsAskedAbout_data() {
        AddBoolRows("rename", "replaced by rename", "written in place");
    }
    void anEditEndingWhileTheWindowWaitsIsAskedAbout() {
        QFETCH(bool, rename);
        OpenAndEdit();
        // The test is the tool: it holds the lock, changes the file, lets go.
        UniqueFd held(::open(path_.c_str(), O_RDONLY));
        QCOMPARE(::flock(held.Get(), LOCK_EX), 0);
        const std::string byTool = Save("Slot one", {"saved.Global.byTool|1"});
        std::thread tool([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            WriteAsTool(path_, byTool, rename);
            held = UniqueFd();
        });
        w_->SetLockWaitForTesting(std::chrono::milliseconds(20000));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        tool.join();
        QCOMPARE(seam_->overwriteQuestions.size(), 1);
        QVERIFY(ReadFile(path_) == byTool);
        QVERIFY(Logged(QStringLiteral("The save was not written")));
        QVERIFY(!Logged(QStringLiteral("Saved changes to file")));
        QVERIFY(w_->HasUnsavedChanges());
    }

    void aLockHeldTooLongIsReportedInUse() {
        OpenAndEdit();
        UniqueFd held(::open(path_.c_str(), O_RDONLY));
        QCOMPARE(::flock(held.Get(), LOCK_EX), 0);
        w_->SetLockWaitForTesting(std::chrono::milliseconds(200));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->errors.size(), std::size_t{1});
        QVERIFY2(seam_->errors[0].second.contains(QStringLiteral("in use")),
                 qPrintable(seam_->errors[0].second));
        QVERIFY(seam_->errors[0].second.contains(QString::fromStdString(path_)));
        QVERIFY(ReadFile(path_) == Save("Slot one"));
        QVERIFY(w_->HasUnsavedChanges());
        // Once the edit is done, the same Save goes through.
        held = UniqueFd();
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QVERIFY(Logged(QStringLiteral("Saved changes to file")));
        QVERIFY(ReadFile(path_).find("From the window\n") != std::string::npos);
    }

    void theLockIsHeldAtTheRenameAndLetGoAfter() {
        OpenAndEdit();
        g_probePath = path_;
        g_probeResult = 0;
        SetReplaceStepHookForTesting([](const char* step) {
            if (std::string_view(step) == "temporary-flushed") {
                UniqueFd probe(::open(g_probePath.c_str(), O_RDONLY));
                const bool refused =
                    ::flock(probe.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                g_probeResult = refused ? 1 : 2;
            }
        });
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QVERIFY(Logged(QStringLiteral("Saved changes to file")));
        QCOMPARE(g_probeResult, 1);
        UniqueFd after(::open(path_.c_str(), O_RDONLY));
        QCOMPARE(::flock(after.Get(), LOCK_EX | LOCK_NB), 0);
    }

    // Yes overwrites what the player was asked about, and only that: a
    // change made while the question was open is asked about again.
    void aChangeWhileAskingIsAskedAboutAgain() {
        OpenAndEdit();
        WriteAsTool(path_, Save("Slot one", {"saved.Global.first|1"}), true);
        const std::string second = Save("Slot one", {"saved.Global.second|2"});
        seam_->overwriteAnswer = true;
        seam_->whileAskingOverwrite = [&](int asked) {
            if (asked == 1) {
                WriteAsTool(path_, second, false);
            }
        };
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->overwriteQuestions.size(), 2);
        QVERIFY(Logged(QStringLiteral("Saved changes to file")));
        QVERIFY(ReadFile(path_).find("From the window\n") != std::string::npos);
        QVERIFY(!w_->Document().ChangedOnDisk());
    }

    // A game that takes no lock writes between the check and the rename:
    // nothing is written and the player is told.
    void aWriterWithoutTheLockIsNotOverwritten() {
        OpenAndEdit();
        g_probePath = path_;
        SetReplaceStepHookForTesting([](const char* step) {
            if (std::string_view(step) == "temporary-flushed") {
                WriteFile(g_probePath, Save("Slot one", {"saved.Global.byGame|1"}));
            }
        });
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->errors.size(), std::size_t{1});
        QVERIFY2(seam_->errors[0].second.contains(QStringLiteral("nothing was written")),
                 qPrintable(seam_->errors[0].second));
        QVERIFY(ReadFile(path_) == Save("Slot one", {"saved.Global.byGame|1"}));
        QVERIFY(!Logged(QStringLiteral("Saved changes to file")));
    }
};

QTEST_MAIN(SaveLockTest)
#include "SaveLockTest.moc"
