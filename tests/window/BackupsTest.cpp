// The backups dialog of the Qt window, driven through its own widgets, and
// the main window's Backups... button through the recording seam: the list
// the session words, Restore only for a chosen row, the restored save shown.

#include "session/EditingSession.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/WindowFixture.h"
#include "window/BackupsDialog.h"
#include "window/PathBridge.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace velmoria;
using namespace velmoria::testing;

namespace {

// The bytes of a save whose header carries the given name, with one table entry setting
// saved.Global.dartLives to the lives text; the tests compare whole files against it, so each
// version on disk is told apart by its name alone.
std::string Version(const std::string& name, const std::string& lives) {
    return SaveBytes(Join(Header(name, "cabh"), {"Table|", "saved.Global.dartLives|" + lives}));
}

// A list question with five headers and two rows of five cells each, newest first; the tests below
// pick row 1, the Older one, so its cells are checked by index.
BackupListQuestion TwoRows() {
    BackupListQuestion q;
    q.title = "Backups of slot1.sav";
    q.note = "Kept in /somewhere";
    q.headers = {"Made", "Save name", "Level", "Size", "Entries differing"};
    q.rows = {{"2026-02-01 10:00:00 UTC", "Newer", "Dawn", "90 bytes", "1 entry"},
              {"2026-01-31 09:00:00 UTC", "Older", "Dawn", "80 bytes", "2 entries"}};
    return q;
}

} // namespace

// WindowFixture supplies MakeWindow, the window w_, its form ui_, the recording seam seam_ and the
// temporary folder.
class BackupsTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    // Qt Test runs this after each slot, so every test starts without the window left by the one
    // before.
    void cleanup() { DropWindow(); }

    void dialogListsTheRowsAndRestoresOnlyTheOneChosen() {
        BackupsDialog dialog(TwoRows(), nullptr);
        dialog.show();
        // The controls are found by object name; a renamed control makes the QVERIFY below fail
        // rather than crash, as QVERIFY leaves the slot.
        auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("TreeBackups"));
        auto* restore = dialog.findChild<QPushButton*>(QStringLiteral("btnRestore"));
        auto* close = dialog.findChild<QPushButton*>(QStringLiteral("btnClose"));
        QVERIFY(list && restore && close);
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->headerItem()->text(4), QStringLiteral("Entries differing"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("Older"));
        QCOMPARE(list->topLevelItem(1)->text(4), QStringLiteral("2 entries"));
        // Each control must carry a name a screen reader can speak; the failing control's object
        // name is printed.
        for (QWidget* control : std::initializer_list<QWidget*>{list, restore, close}) {
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        }
        // Nothing chosen: Restore cannot be pressed.
        QVERIFY(!restore->isEnabled());
        // Choosing the second row, index 1, is what enables Restore, and that same index comes
        // back in the choice.
        list->setCurrentItem(list->topLevelItem(1));
        QVERIFY(restore->isEnabled());
        QTest::mouseClick(restore, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.Choice().action == BackupChoice::Action::Restore);
        QCOMPARE(dialog.Choice().row, std::size_t{1});
    }

    // A row is chosen before Close is pressed, so the test shows that closing ignores the current
    // row.
    void dialogClosedChoosesNothing() {
        BackupsDialog dialog(TwoRows(), nullptr);
        dialog.show();
        auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("TreeBackups"));
        list->setCurrentItem(list->topLevelItem(0));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnClose")),
                          Qt::LeftButton);
        QVERIFY(dialog.Choice().action == BackupChoice::Action::Close);
    }

    void buttonRestoresTheChosenVersionAndShowsIt() {
        // No tasks file is given to the window here.
        QVERIFY(MakeWindow(std::nullopt));
        const QString path = WriteInto(QStringLiteral("slot1.sav"), Version("First", "3"));
        {
            // A save made earlier keeps the first version as a backup.
            EditingSession earlier;
            // The session is scoped so it is gone before the window opens the same file; its save
            // goes through the seam, which answers any question it asks.
            QVERIFY(earlier.Open(ToFsPath(path)) == OpenResult::Accepted);
            QVERIFY(earlier.CommitSaveName("Second").Changed());
            QVERIFY(earlier.Save(*seam_).written);
        }
        // The file now holds the Second version; the First one exists only as a backup.
        QCOMPARE(ReadFile(path), Version("Second", "3"));
        seam_->openAnswers << path;
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        QCOMPARE(ui_->EditFileName->text(), QStringLiteral("Second"));

        // The button is looked up by name, as the form ui_ has no member for it.
        auto* backups = w_->findChild<QToolButton*>(QStringLiteral("btnBackups"));
        QVERIFY(backups);
        QVERIFY(!backups->accessibleName().isEmpty());
        // The queued answer restores row 0, the only row, which is the First version.
        seam_->backupChoices.push_back({BackupChoice::Action::Restore, 0});
        // Questions asked by the open above are cleared, so only those the Backups click asks are
        // counted.
        seam_->asked.clear();
        QTest::mouseClick(backups, Qt::LeftButton);

        QCOMPARE(seam_->asked, std::vector<std::string>{"backups"});
        QCOMPARE(seam_->backupLists.size(), std::size_t{1});
        QCOMPARE(seam_->backupLists[0].rows.size(), std::size_t{1});
        QCOMPARE(seam_->backupLists[0].rows[0][1], std::string("First"));
        QCOMPARE(ReadFile(path), Version("First", "3"));
        // The window shows the restored save, with nothing left to save.
        QCOMPARE(ui_->EditFileName->text(), QStringLiteral("First"));
        // The restored file is what the window now shows, so it counts as saved.
        QVERIFY(!w_->isWindowModified());
        const QStringList lines = ui_->MemoLog->Lines();
        // Exactly one restore line is told; the whole log is printed on failure.
        QVERIFY2(lines.filter(QStringLiteral("Restored from ")).size() == 1,
                 qPrintable(lines.join('\n')));
        // The Second version that was overwritten is kept in turn, and the log says so.
        QVERIFY(!lines.filter(QStringLiteral("The version it replaced is kept as ")).isEmpty());
        QVERIFY(seam_->errors.empty());
    }

    void buttonTakesTheGapBesideTheDesignedControls() {
        QVERIFY(MakeWindow(std::nullopt));
        auto* backups = w_->findChild<QToolButton*>(QStringLiteral("btnBackups"));
        QVERIFY(backups);
        QCOMPARE(backups->parentWidget(), ui_->pnlContainer);
        // Only visible direct children of the container can overlap the button.
        for (QWidget* other :
             ui_->pnlContainer->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != backups && other->isVisible()) {
                QVERIFY2(!other->geometry().intersects(backups->geometry()),
                         qPrintable(other->objectName()));
            }
        }
        QVERIFY(ui_->pnlContainer->rect().contains(backups->geometry()));
        // The button is never narrower than its size hint, so its text is not cut off.
        QVERIFY(backups->width() >= backups->sizeHint().width());
    }
};

QTEST_MAIN(BackupsTest)
#include "BackupsTest.moc"
