// The window and the save on disk: where the Open dialog starts and what its
// side bar offers in a player's Wine and Proton prefixes, the open file
// changed by the game while it is open, a save while the game runs, and the
// tasks a save has no entry for.

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/WindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using namespace velmoria;
using namespace velmoria::testing;

namespace {

// The Profiles folder of the game inside a Wine prefix. Tests put ".wine/", a Steam compatdata
// "pfx/" folder or "prefix/" before it to place saves where the window is expected to find game
// folders.
constexpr const char* kGame = "drive_c/Program Files/Lanternworks/Velmoria/Profiles";

// Five tasks in INI form with CRLF line ends. Rank and Lives name entries inside saved.Global, and
// First names a top-level entry. Nothing names an entry that no save here holds, and Empty has no
// ItemName at all. The section order fixes the combo-box rows that Task indexes.
const char* const kTasksIni = "[Rank]\r\nItemName=saved.Global.rank\r\nDescription=[Game] Rank\r\n"
                              "[Lives]\r\nItemName=saved.Global.dartLives\r\nDescription=[Game] "
                              "Lives\r\n[First]\r\nItemName=first.entry\r\nDescription=[Test] "
                              "First\r\n[Nothing]\r\nItemName=no.such.entry\r\nDescription=[Test] "
                              "Nothing\r\n[Empty]\r\nDescription=[Test] No item name\r\n";
// The row of each task in comboboxTasks, in the section order of kTasksIni;
// tasksNotInTheSaveAreGreyed indexes the list and its model by these values.
enum Task { kTaskRank, kTaskLives, kTaskFirst, kTaskNothing, kTaskEmpty };

// Builds save bytes from "name|value" entries under a header with the given save name and "CABH".
// The running-game test builds its own with "cabh", so that the bytes the window writes differ
// from the file only by the edit.
std::string SaveOf(const std::vector<std::string>& entries, const std::string& name = "Slot") {
    return SaveBytes(Join(Header(name, "CABH"), entries));
}

// Index 2 is the rank (3) and index 5 is the second dartLives (8), under saved.Other. Tests edit
// these by index, so inserting or removing an entry shifts them. Since dartLives occurs twice,
// occurrence 1 in NodeNamed picks the one valued 8.
const std::vector<std::string> kEntries = {
    "first.entry|7",       "Table|saved.Global",
    "saved.Global.rank|3", "saved.Global.dartLives|5",
    "Table|saved.Other",   "saved.Global.dartLives|8",
    "other.b|2",
};

// As a game writes its save: a new file renamed over the old one.
bool ReplaceByRename(const QString& path, const std::string& bytes) {
    // The temporary file sits in the same folder, so std::rename stays on one file system and
    // replaces the save in one step. The path then names a new file, which tests that the watch
    // follows a replaced file and not only one written in place.
    const QString temporary = path + QStringLiteral(".writing");
    return WriteFile(temporary, bytes) && std::rename(QFile::encodeName(temporary).constData(),
                                                      QFile::encodeName(path).constData()) == 0;
}

} // namespace

// Each test gets a fresh window and a HOME folder of its own, so the game folders the window finds
// are only those the test creates.
class SaveOnDiskTest : public QObject, protected WindowFixture {
    Q_OBJECT

private:
    // init points HOME at a fresh folder under dir_ and gives WINEPREFIX an empty value. cleanup
    // drops these only after the window is gone.
    std::unique_ptr<ScopedEnv> home_;
    std::unique_ptr<ScopedEnv> winePrefix_;
    QString home;
    // The pid of the process started as the running game, or -1. cleanup hands it to StopProgram,
    // so a failing test leaves no process behind.
    pid_t game_ = -1;

    // Fails the whole run if the folder or file cannot be made. UTIME_OMIT leaves the access time
    // as it is and sets only the modification time to `modified` seconds. The first test gives
    // 1000 and 2000, so the second save is the newest.
    QString MakeSave(const QString& relative, const std::string& bytes, time_t modified) {
        const QString path = home + QLatin1Char('/') + relative;
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !WriteFile(path, bytes)) {
            qFatal("cannot write %s", qPrintable(path));
        }
        const timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        return path;
    }
    // Queues the path as the dialog's answer before the click. On failure, QCOMPARE and QVERIFY
    // return only from this helper, not from the calling test.
    void Open(const QString& path) {
        seam_->openAnswers << path;
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        QCOMPARE(w_->OpenPath(), path);
        QVERIFY(w_->Document().Tree().Count() > 0);
    }
    // Counts matching log lines, so a test can tell a notice given once from one given twice.
    int LinesWith(const QString& text) const {
        int n = 0;
        for (const QString& line : LogLines()) {
            n += line.contains(text) ? 1 : 0;
        }
        return n;
    }
    // Looks only at the format of each block's first fragment, so a line that turns bold only
    // after its first fragment does not count.
    bool BoldLineWith(const QString& text) const {
        for (QTextBlock b = ui_->MemoLog->document()->begin(); b.isValid(); b = b.next()) {
            if (b.text().contains(text) &&
                b.begin().fragment().charFormat().fontWeight() == QFont::Bold) {
                return true;
            }
        }
        return false;
    }
    // Walks the tree in First/Next order. Because of &&, occurrence is counted down only on a name
    // match. For example, ("saved.Global.dartLives", 1) passes the entry under saved.Global and
    // returns the one under saved.Other. Returns kNoNode when there are fewer matches than that.
    NodeId NodeNamed(std::string_view name, int occurrence = 0) const {
        const EntryTree& tree = w_->Document().Tree();
        for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
            if (tree.Name(k) == name && occurrence-- == 0) {
                return k;
            }
        }
        return kNoNode;
    }
    // Relies on the combo box keeping the QStandardItemModel that QComboBox creates by default;
    // the enabled flag is read from that model's item.
    bool TaskEnabled(int task) const {
        const auto* items = qobject_cast<QStandardItemModel*>(ui_->comboboxTasks->model());
        return items->item(task)->isEnabled();
    }

private slots:
    // MakeWindow loads kTasksIni before HOME is moved. WINEPREFIX is emptied so that the test
    // environment's own prefix cannot add folders.
    void init() {
        QVERIFY(MakeWindow(kTasksIni));
        home = dir_->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        home_ = std::make_unique<ScopedEnv>("HOME", QFile::encodeName(home));
        winePrefix_ = std::make_unique<ScopedEnv>("WINEPREFIX", QByteArray());
    }
    // Runs in the reverse order of init: the game process first, then the window, then the
    // environment it read.
    void cleanup() {
        StopProgram(game_);
        game_ = -1;
        DropWindow();
        winePrefix_.reset();
        home_.reset();
    }

    // The mtimes are 1000 for the Wine save and 2000 for the Proton save, so the dialog should
    // start in the Proton folder and list both folders. Both lists are sorted because their order
    // is not what is checked. A click with no queued answer is taken as cancelled.
    void openDialogStartsAtTheNewestSaveAndOffersEveryGameFolder() {
        const QString wine = MakeSave(QStringLiteral(".wine/") + kGame + QStringLiteral("/a.sav"),
                                      SaveOf(kEntries), 1000);
        const QString proton = MakeSave(QStringLiteral(".local/share/Steam/steamapps/compatdata/"
                                                       "4711/pfx/") +
                                            kGame + QStringLiteral("/b.sav"),
                                        SaveOf(kEntries), 2000);
        const QString wineFolder = QFileInfo(wine).absolutePath();
        const QString protonFolder = QFileInfo(proton).absolutePath();
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton); // cancelled
        // A whole-list comparison, so exactly one dialog was asked for.
        QCOMPARE(seam_->openDirs, QStringList{protonFolder});
        QCOMPARE(seam_->openPlaces.size(), 1u);
        QList<QUrl> places = seam_->openPlaces.back();
        std::sort(places.begin(), places.end());
        QList<QUrl> expected = {QUrl::fromLocalFile(wineFolder), QUrl::fromLocalFile(protonFolder)};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(places, expected);

        // Once a file is opened, its folder comes first, also in the next run.
        Open(wine);
        // A second window on the same seam and tasks file stands for the next run. It must read
        // the folder the first window stored in editor.ini under ConfigDir, not beside the
        // executable.
        TFormMain next(dir_->filePath(QStringLiteral("tasks.ini")), seam_.get());
        QTest::mouseClick(FormControls(next).btnOpen, Qt::LeftButton);
        QCOMPARE(seam_->openDirs.back(), wineFolder);
        const QString settings = ConfigDir() + QStringLiteral("/velmoria-editor/editor.ini");
        QVERIFY2(QFileInfo(settings).isFile(), qPrintable(settings));
        QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() +
                                   QStringLiteral("/editor.ini")));

        // A remembered folder that is gone is passed over.
        QSettings(settings, QSettings::IniFormat)
            .setValue(QStringLiteral("Open/LastFolder"), dir_->filePath(QStringLiteral("gone")));
        QTest::mouseClick(FormControls(next).btnOpen, Qt::LeftButton);
        QCOMPARE(seam_->openDirs.back(), protonFolder);
    }

    // With no save and no Profiles folder under HOME, the dialog starts at HOME and the side bar
    // gets no folders.
    void openDialogWithoutTheGameStartsAtHome() {
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        QCOMPARE(seam_->openDirs, QStringList{home});
        QVERIFY(seam_->openPlaces.back().isEmpty());
        // A Profiles folder with no save in it yet is still offered, and started in.
        const QString empty = home + QStringLiteral("/.wine/") + kGame;
        QVERIFY(QDir().mkpath(empty));
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        QCOMPARE(seam_->openDirs.back(), empty);
        QCOMPARE(seam_->openPlaces.back(), QList<QUrl>{QUrl::fromLocalFile(empty)});
    }

    // Two rows: the save replaced by rename, or overwritten in place.
    void changedOnDiskIsReadAgainKeepingTheSelection_data() {
        AddBoolRows("byRename", "a new file renamed over it", "written in place");
    }
    // The selection is expected back on the same name and occurrence, not on the same position.
    // Inserting new.entry moves the second dartLives from index 5 to 6, and the tree grows to 8
    // entries.
    void changedOnDiskIsReadAgainKeepingTheSelection() {
        QFETCH(bool, byRename);
        const QString save = WriteInto(QStringLiteral("slot.sav"), SaveOf(kEntries));
        Open(save);
        // The second of two entries of that name, chosen by the task's way.
        ClickNode(NodeNamed("saved.Global.dartLives", 1));
        // The game adds an entry before it and changes its value.
        std::vector<std::string> later = kEntries;
        later.insert(later.begin(), "new.entry|1");
        // Index 6 is the second dartLives once new.entry is in front.
        later[6] = "saved.Global.dartLives|9";
        QVERIFY(byRename ? ReplaceByRename(save, SaveOf(later)) : WriteFile(save, SaveOf(later)));

        const QString told = QStringLiteral("was changed on disk by another program");
        QTRY_VERIFY(BoldLineWith(told));
        QTRY_COMPARE(w_->Document().Tree().Count(), later.size());
        QCOMPARE(w_->FocusedNode(), NodeNamed("saved.Global.dartLives", 1));
        QCOMPARE(ui_->EditData->text(), QStringLiteral("9"));
        QVERIFY(!w_->HasUnsavedChanges());
        // The log of before is kept, and the change told once.
        QVERIFY(LogLines().front().startsWith(QStringLiteral("Opened file")));
        QVERIFY(LogLines().back().startsWith(QStringLiteral("Read the file again")));
        // Gives a late second file event time to arrive, so the count below would catch a change
        // announced twice.
        QTest::qWait(500);
        QCOMPARE(LinesWith(told), 1);

        // Still watched after the file was read again (and, by rename, replaced).
        later[6] = "saved.Global.dartLives|10";
        QVERIFY(ReplaceByRename(save, SaveOf(later)));
        QTRY_COMPARE(ui_->EditData->text(), QStringLiteral("10"));
        QCOMPARE(LinesWith(told), 2);
    }

    // The edit of rank to 42 is committed by clicking another node. The disk change to 4 must then
    // neither overwrite it nor clear the unsaved state.
    void changedOnDiskKeepsUnsavedChanges() {
        const QString save = WriteInto(QStringLiteral("slot.sav"), SaveOf(kEntries));
        Open(save);
        const NodeId rank = NodeNamed("saved.Global.rank");
        ClickNode(rank);
        QTest::mouseClick(ui_->EditData, Qt::LeftButton);
        ui_->EditData->selectAll();
        QTest::keyClicks(ui_->EditData, QStringLiteral("42"));
        ClickNode(NodeNamed("first.entry"));
        QVERIFY(w_->HasUnsavedChanges());

        std::vector<std::string> later = kEntries;
        later[2] = "saved.Global.rank|4";
        QVERIFY(ReplaceByRename(save, SaveOf(later)));
        QTRY_VERIFY(BoldLineWith(QStringLiteral("was changed on disk by another program")));
        QTRY_COMPARE(LinesWith(QStringLiteral("Your unsaved changes are kept")), 1);
        QCOMPARE(w_->Document().Tree().Value(rank), std::string_view("42"));
        QVERIFY(w_->HasUnsavedChanges());
        QVERIFY(w_->Document().ChangedOnDisk());
        // An edit still in the value box counts as well.
        const QString another = WriteInto(QStringLiteral("other.sav"), SaveOf(kEntries));
        // Answers the unsaved-changes question raised by opening another file, so the 42 edit is
        // dropped.
        seam_->changesAnswer = SaveChangesAnswer::Discard;
        Open(another);
        ClickNode(NodeNamed("first.entry"));
        QTest::mouseClick(ui_->EditData, Qt::LeftButton);
        ui_->EditData->selectAll();
        QTest::keyClicks(ui_->EditData, QStringLiteral("8"));
        QVERIFY(WriteFile(another, SaveOf(later)));
        QTRY_COMPARE(LinesWith(QStringLiteral("Your unsaved changes are kept")), 1);
        QCOMPARE(ui_->EditData->text(), QStringLiteral("8"));
        // The rank is still 3 although the disk now holds 4, so the typed but uncommitted 8 was
        // enough to stop a reread.
        QCOMPARE(w_->Document().Tree().Value(NodeNamed("saved.Global.rank")),
                 std::string_view("3"));
    }

    // The window's own save must not be reported as another program's change. A later outside
    // write must still be seen.
    void ownSaveIsNotAnotherProgramsChange() {
        const QString save = WriteInto(QStringLiteral("slot.sav"), SaveOf(kEntries));
        Open(save);
        ClickNode(NodeNamed("saved.Global.rank"));
        QTest::mouseClick(ui_->EditData, Qt::LeftButton);
        ui_->EditData->selectAll();
        QTest::keyClicks(ui_->EditData, QStringLiteral("6"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QVERIFY(!w_->HasUnsavedChanges());
        QVERIFY(LogLines().contains(QStringLiteral("Saved changes to file")));
        // Long enough for the file event of the window's own write to arrive and be logged, if it
        // were logged.
        QTest::qWait(600);
        QCOMPARE(LinesWith(QStringLiteral("on disk by another program")), 0);
        // The file the save wrote is the one watched now.
        std::vector<std::string> later = kEntries;
        later[2] = "saved.Global.rank|7";
        QVERIFY(WriteFile(save, SaveOf(later)));
        QTRY_COMPARE(ui_->EditData->text(), QStringLiteral("7"));
    }

    // The Wine prefix of the running game and the save's prefix are the same folder. Only a yes
    // writes the file, and each save asks again while the process lives.
    void aRunningGameIsAskedAboutAndOnlyYesWrites() {
        // The level as a save writes it, so the file holds just the edit.
        auto saveOf = [](const std::vector<std::string>& entries) {
            return SaveBytes(Join(Header("Slot", "cabh"), entries));
        };
        const std::string original = saveOf(kEntries);
        const QString save = MakeSave(
            QStringLiteral("prefix/") + kGame + QStringLiteral("/slot1.sav"), original, 1000);
        Open(save);
        // The game as Wine runs it: its Windows path as argv[0], WINEPREFIX set.
        const std::string prefix =
            QFile::encodeName(home + QStringLiteral("/prefix")).toStdString();
        // /bin/sleep runs with the game's Windows path as argv[0] and WINEPREFIX set to the save's
        // prefix, as described just above.
        game_ = StartProgram({"/bin/sleep",
                              "C:\\Program Files\\Lanternworks\\Velmoria\\Velmoria.exe",
                              {"WINEPREFIX=" + prefix},
                              "/"});
        QVERIFY(game_ > 0);
        const QString question =
            QStringLiteral("Velmoria seems to be running (Velmoria.exe, process %1). The game may "
                           "write over your changes when it saves. Save anyway?")
                .arg(game_);
        auto typeRank = [this](const QString& value) {
            ClickNode(NodeNamed("saved.Global.rank"));
            QTest::mouseClick(ui_->EditData, Qt::LeftButton);
            ui_->EditData->selectAll();
            QTest::keyClicks(ui_->EditData, value);
        };
        std::vector<std::string> edited = kEntries;
        edited[2] = "saved.Global.rank|6";

        typeRank(QStringLiteral("6"));
        seam_->gameRunsAnswer = false;
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        // With the answer no: the file keeps its bytes, the edit stays unsaved and no save line is
        // logged.
        QCOMPARE(seam_->gameRunsQuestions, QStringList{question});
        QVERIFY(ReadFile(save) == original);
        QVERIFY(w_->HasUnsavedChanges());
        QCOMPARE(LogLines().back(),
                 QStringLiteral("The save was not written: the game is running"));
        QVERIFY(!LogLines().contains(QStringLiteral("Saved changes to file")));

        seam_->gameRunsAnswer = true;
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->gameRunsQuestions, (QStringList{question, question}));
        QVERIFY(ReadFile(save) == saveOf(edited));
        QVERIFY(!w_->HasUnsavedChanges());
        const QStringList lines = LogLines();
        // A yes logs two lines. The second-to-last says it saved, and the last names the backup
        // under BackupDir; mid() cuts its path out to compare it with the original bytes.
        QCOMPARE(lines[lines.size() - 2], QStringLiteral("Saved changes to file"));
        const QString kept = QStringLiteral("The version it replaced is kept as ");
        QVERIFY2(lines.back().startsWith(kept + BackupDir() + QLatin1Char('/')),
                 qPrintable(lines.back()));
        QVERIFY(ReadFile(lines.back().mid(kept.size())) == original);

        // Once the game has ended, a save asks no more.
        StopProgram(game_);
        game_ = -1;
        typeRank(QStringLiteral("9"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        // Still 2: no third question once the process is gone, yet the 9 is written.
        QCOMPARE(seam_->gameRunsQuestions.size(), 2);
        edited[2] = "saved.Global.rank|9";
        QVERIFY(ReadFile(save) == saveOf(edited));
    }

    // Content that does not parse as a save is reported once. The 7 entries read before stay
    // shown, and no message box comes up.
    void aChangeThatIsNoSaveKeepsTheOneShown() {
        const QString save = WriteInto(QStringLiteral("slot.sav"), SaveOf(kEntries));
        Open(save);
        QVERIFY(ReplaceByRename(save, "not a save"));
        QTRY_COMPARE(LinesWith(QStringLiteral("not a valid saved game now")), 1);
        QCOMPARE(w_->Document().Tree().Count(), kEntries.size());
        QVERIFY(seam_->shown.isEmpty());
        // Removed: said, and nothing read.
        QVERIFY(QFile::remove(save));
        QTRY_VERIFY(BoldLineWith(QStringLiteral("was removed or renamed on disk")));
        QCOMPARE(w_->Document().Tree().Count(), kEntries.size());
        QVERIFY(seam_->shown.isEmpty());
    }

    // Rank is greyed because its entry was erased, Nothing because no save has its entry, and
    // Empty because it has no item name. Lives and First stay enabled.
    void tasksNotInTheSaveAreGreyed() {
        // No rank here; the other save has every task's entry but two.
        std::vector<std::string> noRank = kEntries;
        // Erases index 2, saved.Global.rank.
        noRank.erase(noRank.begin() + 2);
        Open(WriteInto(QStringLiteral("no-rank.sav"), SaveOf(noRank)));
        QCOMPARE(ui_->comboboxTasks->count(), 5);
        for (const auto& [task, enabled] : std::vector<std::pair<int, bool>>{{kTaskRank, false},
                                                                             {kTaskLives, true},
                                                                             {kTaskFirst, true},
                                                                             {kTaskNothing, false},
                                                                             {kTaskEmpty, false}}) {
            QVERIFY2(TaskEnabled(task) == enabled, qPrintable(ui_->comboboxTasks->itemText(task)));
        }
        // The keys pass over them.
        ui_->comboboxTasks->setFocus();
        ui_->comboboxTasks->setCurrentIndex(kTaskLives);
        // Up from Lives would reach only Rank at row 0, which is greyed, so the index stays. Down
        // from First meets only Nothing and Empty, so it stays as well.
        QTest::keyClick(ui_->comboboxTasks, Qt::Key_Up);
        QCOMPARE(ui_->comboboxTasks->currentIndex(), int(kTaskLives));
        ui_->comboboxTasks->setCurrentIndex(kTaskFirst);
        QTest::keyClick(ui_->comboboxTasks, Qt::Key_Down);
        QCOMPARE(ui_->comboboxTasks->currentIndex(), int(kTaskFirst));
        // A click on one in the open list chooses nothing (the list's own
        // current row is then an enabled one).
        ui_->comboboxTasks->setCurrentIndex(-1);
        const NodeId before = w_->FocusedNode();
        ui_->comboboxTasks->showPopup();
        QAbstractItemView* list = ui_->comboboxTasks->view();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex rank = list->model()->index(kTaskRank, 0);
        QVERIFY(!(list->model()->flags(rank) & Qt::ItemIsEnabled));
        // As a player's pointer: over the item first, then the click.
        QTest::mouseMove(list->viewport(), list->visualRect(rank).center());
        // The pointer moves over the greyed row before clicking, as a player's would. The index
        // must stay -1 and the focused node unchanged.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rank).center());
        QCOMPARE(ui_->comboboxTasks->currentIndex(), -1);
        QCOMPARE(w_->FocusedNode(), before);
        ui_->comboboxTasks->hidePopup();

        // A save that has the entry brings the task back.
        Open(WriteInto(QStringLiteral("all.sav"), SaveOf(kEntries)));
        QVERIFY(TaskEnabled(kTaskRank));
        QVERIFY(TaskEnabled(kTaskLives));
        QVERIFY(!TaskEnabled(kTaskNothing));
    }
};

QTEST_MAIN(SaveOnDiskTest)
#include "SaveOnDiskTest.moc"
