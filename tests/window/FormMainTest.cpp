// The editor window driven as a user would: clicks, typing and focus moves
// on the offscreen platform, dialogs answered by a recording seam.

#include "cli/Command.h"
#include "cli/SaveEdits.h"
#include "document/LevelTable.h"
#include "document/SaveDocument.h"
#include "tasks/TaskList.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/WindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeView>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace velmoria;
using namespace velmoria::testing;

namespace {

// Five task sections with CR LF line breaks, in the order of the Task enum below. Each Description
// becomes the text of a combo item. "Nothing" names an entry missing from the fixture, and "Empty"
// has no ItemName at all.
const char* const kTasksIni =
    "[Rank]\r\nItemName=saved.Global.rank\r\nDescription=[Game] Change the "
    "rank\r\n\r\n[Lives]\r\nItemName=saved.Global.dartLives\r\n"
    "Description=[Game] Change the number of lives\r\n\r\n"
    "[First]\r\nItemName=first.entry\r\nDescription=[Test] The first "
    "entry of all\r\n\r\n[Nothing]\r\nItemName=no.such.entry\r\n"
    "Description=[Test] Nothing\r\n\r\n[Empty]\r\nDescription=[Test] No "
    "item name\r\n";
// Positions in the tasks combo, which lists the sections of kTasksIni in file order.
enum Task { kTaskRank, kTaskLives, kTaskFirst, kTaskNothing, kTaskEmpty };

// Node numbers in document order are noted beside each line.
const std::vector<std::string>& FixtureEntries() {
    // Built once on first call; tests that need more lines copy it and append, so nodes 0 to 7
    // keep their numbers.
    static const std::vector<std::string> entries = {
        "first.entry|7",            // 0 top level, position 0
        "movie|intro",              // 1 top level, no value
        "Table|saved.Global",       // 2 table, position 2
        "saved.Global.rank|3",      // 3 child 0
        "saved.Global.dartLives|5", // 4 child 1
        "Table|saved.Other",        // 5 table, position 3
        "other.a|1",                // 6 child 0
        "other.b|2",                // 7 child 1
    };
    return entries;
}

// lineBreak lets saveWritesWhatTheCoreComposes build the same save with CR LF breaks.
std::string FixtureSave(const std::string& name, const std::string& level,
                        std::string_view lineBreak = "\n") {
    return SaveBytes(Join(Header(name, level), FixtureEntries()), lineBreak);
}

// For saves that differ from the fixture in their entries, name or level.
std::string SaveWith(const std::string& name, const std::string& level,
                     const std::vector<std::string>& entries) {
    return SaveBytes(Join(Header(name, level), entries));
}

// One code point per byte, 0 to 255, so level titles taken as bytes compare with the combo's text.
QString Text(const std::string& bytes) {
    return QString::fromLatin1(bytes);
}

} // namespace

class FormMainTest : public QObject, protected WindowFixture {
    Q_OBJECT

private:
    // The fixture is written in init but not opened; tests that need it call OpenFixture.
    QString save_;

    // The path is queued before the click, so this click's dialog takes it. With an empty queue
    // the dialog returns nothing, which cancelledOpenKeepsTheSave uses as a cancel.
    void Open(const QString& path) {
        seam_->openAnswers << path;
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
    }
    // Eight nodes read means the fixture opened in full.
    void OpenFixture() {
        Open(save_);
        QCOMPARE(w_->Document().Tree().Count(), FixtureEntries().size());
    }
    // The save went through and the last line names the backup of what it replaced.
    void ExpectSavedOver(const std::string& replaced) {
        const QStringList lines = LogLines();
        QVERIFY(lines.size() >= 2);
        // A successful save writes two lines: this one, then the backup line checked below.
        QCOMPARE(lines[lines.size() - 2], QStringLiteral("Saved changes to file"));
        const QString kept = QStringLiteral("The version it replaced is kept as ");
        QVERIFY2(lines.back().startsWith(kept + BackupDir() + QLatin1Char('/')),
                 qPrintable(lines.back()));
        // The backup must hold exactly the bytes the save replaced. The path is cut from the log
        // line after the fixed prefix.
        QCOMPARE(ReadFile(lines.back().mid(kept.size())), replaced);
    }

    // Leaves the text uncommitted. Callers move the focus, click another node or save in order to
    // commit it.
    void TypeValue(const QString& text) {
        QTest::mouseClick(ui_->EditData, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), ui_->EditData);
        ui_->EditData->selectAll();
        TypeInto(ui_->EditData, text);
    }
    void ChooseTask(int index) {
        ui_->comboboxTasks->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
        // task as a user's pick from the list does.
        emit ui_->comboboxTasks->activated(index);
    }
    // The state with nothing open: every input disabled, no level, an empty tree. Open and Save
    // stay enabled, and Save then refuses for want of a level.
    void ExpectResetState() {
        QVERIFY(!ui_->comboboxTasks->isEnabled());
        QVERIFY(!ui_->ComboBoxLevel->isEnabled());
        QCOMPARE(ui_->ComboBoxLevel->currentIndex(), -1);
        QVERIFY(!ui_->EditData->isEnabled());
        QVERIFY(!ui_->EditFileName->isEnabled());
        QVERIFY(ui_->EditFileName->text().isEmpty());
        QCOMPARE(w_->TreeModel()->rowCount(), 0);
        QVERIFY(ui_->btnOpen->isEnabled());
        QVERIFY(ui_->btnSave->isEnabled());
    }

private slots:
    // A window with the task file above and the fixture save ready to open.
    void init() {
        // The window reads kTasksIni as its settings; WindowFixture supplies the path and the
        // recording seam.
        QVERIFY(MakeWindow(kTasksIni));
        save_ = WriteInto(QStringLiteral("fixture.sav"), FixtureSave("MySave", "CABH"));
    }
    void cleanup() { DropWindow(); }

    void startUpState() {
        QCOMPARE(w_->windowTitle(), QStringLiteral("Velmoria Saved Game Editor"));
        for (const char* name :
             {"tree", "pnlContainer", "EditData", "EditFileName", "ComboBoxLevel", "comboboxTasks",
              "LabelLevel", "LabelTasks", "btnOpen", "btnSave", "MemoLog"}) {
            QVERIFY2(w_->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
        }
        // Three initial lines; the second begins with "By ", and the third holds the address that
        // clickOnLogAddress clicks.
        QCOMPARE(LogLines(), InitialLogLines());
        QCOMPARE(LogLines().size(), 3);
        QVERIFY(LogLines()[1].startsWith(QStringLiteral("By ")));
        ExpectResetState();
        QVERIFY(ui_->EditDataLabel->isEnabled());
        QVERIFY(ui_->EditFileNameLabel->isEnabled());
        QCOMPARE(ui_->ComboBoxLevel->count(), kLevelCount);
        // Item 35 is a title from LevelTitles, taken as bytes and shown as Latin-1.
        QCOMPARE(ui_->ComboBoxLevel->itemText(35), Text(std::string(LevelTitles[35])));
        QCOMPARE(ui_->comboboxTasks->count(), 5);
        QCOMPARE(ui_->comboboxTasks->itemText(1),
                 QStringLiteral("[Game] Change the number of lives"));
        QCOMPARE(ui_->comboboxTasks->itemText(kTaskEmpty), QStringLiteral("[Test] No item name"));
        QCOMPARE(ui_->comboboxTasks->currentIndex(), -1);
        QCOMPARE(w_->TaskItemNames().size(), std::size_t{5});
        // The Empty section has no ItemName, so its item name is empty; a task on it logs "Not in
        // this save: ".
        QCOMPARE(w_->TaskItemNames()[kTaskEmpty], std::string());
        QVERIFY(seam_->errors.empty());
        QVERIFY(seam_->messages.isEmpty());
        QVERIFY(!w_->TerminateRequested());
    }

    void startUpWritesDefaultSettings() {
        const QString ini = dir_->filePath(QStringLiteral("fresh.ini"));
        RecordingSeam seam;
        TFormMain w(ini, &seam);
        // No file exists at the path, so the window writes its defaults. The exact byte size pins
        // the written text, and the defaults give 27 tasks.
        QCOMPARE(ReadFile(ini).size(), std::size_t{3049});
        QCOMPARE(FormControls(w).comboboxTasks->count(), 27);
        QCOMPARE(w.TaskItemNames().size(), std::size_t{27});
        QVERIFY(seam.messages.isEmpty());
        QVERIFY(!w.TerminateRequested());
    }

    // As installed, the settings file beside the program is a link to the
    // player's file in etc: it is read through the link, and the link stays,
    // also when what it leads to is gone.
    void startUpReadsSettingsThroughALinkAndKeepsTheLink() {
        const std::string mine = "[Mine]\nItemName=saved.Global.rank\nDescription=My own task\n";
        const QString real = WriteInto(QStringLiteral("etc-tasks.ini"), mine);
        // The same file name as the installed settings, made a symbolic link to the real file.
        const QString link = dir_->filePath(QStringLiteral("VelmoraSavedGameEditor.ini"));
        QVERIFY(QFile::link(real, link));
        RecordingSeam seam;
        TFormMain w(link, &seam);
        QCOMPARE(FormControls(w).comboboxTasks->count(), 1);
        QCOMPARE(FormControls(w).comboboxTasks->itemText(0), QStringLiteral("My own task"));
        // The link is still a link to the same target after start-up, and the target's text is
        // unchanged.
        QCOMPARE(QFileInfo(link).symLinkTarget(), real);
        QCOMPARE(ReadFile(real), mine);
        QVERIFY(seam.messages.isEmpty());
        QVERIFY(seam.errors.empty());
        QVERIFY(!w.TerminateRequested());
    }

    // The link leads nowhere. The window neither writes defaults through it nor replaces it, and
    // starts with no tasks and no message.
    void startUpWritesNothingThroughADanglingLink() {
        const QString gone = dir_->filePath(QStringLiteral("etc-tasks.ini"));
        const QString link = dir_->filePath(QStringLiteral("VelmoraSavedGameEditor.ini"));
        QVERIFY(QFile::link(gone, link));
        RecordingSeam seam;
        TFormMain w(link, &seam);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), gone);
        QVERIFY(!QFileInfo::exists(gone));
        QCOMPARE(FormControls(w).comboboxTasks->count(), 0);
        QVERIFY(seam.messages.isEmpty());
        QVERIFY(seam.errors.empty());
        QVERIFY(!w.TerminateRequested());
    }

    // A settings file that gives no task is said so in the log, in the
    // core's words (the Windows window shows the same line).
    void startUpWithoutTasksSaysWhy() {
        // Saved by an editor as UTF-16.
        using namespace std::string_view_literals;
        // Only a section header and no ItemName, so no task results.
        const QString blank = WriteInto(QStringLiteral("blank.ini"), "\xff\xfe[\0A\0]\0"sv);
        const QString gone = dir_->filePath(QStringLiteral("gone.ini"));
        const QString link = dir_->filePath(QStringLiteral("dangling.ini"));
        QVERIFY(QFile::link(gone, link));
        const std::pair<QString, QString> cases[] = {
            {blank, QStringLiteral("\" holds no task sections")},
            {link, QStringLiteral("\" is not there")},
        };
        // Each case gets its own seam and window, so messages from one case cannot show in the
        // other.
        for (const auto& [ini, why] : cases) {
            RecordingSeam seam;
            TFormMain w(ini, &seam);
            QCOMPARE(FormControls(w).comboboxTasks->count(), 0);
            QCOMPARE(FormControls(w).MemoLog->Lines(),
                     InitialLogLines()
                         << QStringLiteral("No common tasks: the settings file \"") + ini + why);
            QVERIFY(seam.messages.isEmpty());
            QVERIFY(seam.errors.empty());
        }
    }

    // The parent folders do not exist, so no defaults can be written: the user is told, and the
    // window asks to end. The log keeps only its initial lines.
    void startUpCannotCreateSettings() {
        const QString ini = dir_->filePath(QStringLiteral("no/such/folder/tasks.ini"));
        RecordingSeam seam;
        TFormMain w(ini, &seam);
        QCOMPARE(seam.messages, QStringList{Text(std::string(kIniCreateFailedMessage))});
        QVERIFY(seam.errors.empty());
        QVERIFY(w.TerminateRequested());
        QCOMPARE(FormControls(w).comboboxTasks->count(), 0);
        QCOMPARE(FormControls(w).MemoLog->Lines(), InitialLogLines());
    }

    void unreadableSettingsReported() {
        // A folder where the settings file should be exists but cannot be read.
        const QString ini = dir_->filePath(QStringLiteral("folder.ini"));
        // A folder at the settings path exists but cannot be read as a file.
        QVERIFY(QDir().mkdir(ini));
        RecordingSeam seam;
        TFormMain w(ini, &seam);
        QCOMPARE(seam.errors.size(), std::size_t{1});
        QCOMPARE(seam.errors[0].first, ProgramTitle());
        QVERIFY2(seam.errors[0].second.contains(QStringLiteral("file \"%1\". ").arg(ini)),
                 qPrintable(seam.errors[0].second));
        // The error names the path and ends with one full stop.
        QVERIFY(seam.errors[0].second.endsWith(QLatin1Char('.')));
        QCOMPARE(FormControls(w).comboboxTasks->count(), 0);
        QVERIFY(!w.TerminateRequested());
    }

    void openSuccess() {
        OpenFixture();
        // One open dialog was shown, the one for OpenFixture.
        QCOMPARE(seam_->openDirs.size(), 1);
        // Opening clears the log and writes one plain line.
        QCOMPARE(LogLines(), QStringList{QStringLiteral("Opened file \"%1\"").arg(save_)});
        QVERIFY(!LineIsBold(0));

        // Tree shape: four top-level rows, two tables of two children each.
        EntryTreeModel* m = w_->TreeModel();
        QCOMPARE(m->rowCount(), 4);
        QStringList top;
        for (int r = 0; r < 4; ++r) {
            top << m->index(r, 0).data().toString();
        }
        // A valueless top-level entry shows its whole line, bar and all, as its name; tables show
        // their own names.
        QCOMPARE(top, (QStringList{"first.entry", "movie|intro", "saved.Global", "saved.Other"}));
        QCOMPARE(m->rowCount(m->index(0, 0)), 0);
        QCOMPARE(m->rowCount(m->index(2, 0)), 2);
        QCOMPARE(m->index(1, 0, m->index(2, 0)).data().toString(),
                 QStringLiteral("saved.Global.dartLives"));
        QCOMPARE(m->index(1, 0, m->index(3, 0)).data().toString(), QStringLiteral("other.b"));
        // Tables start collapsed and nothing is current, so the value box stays disabled.
        QVERIFY(!ui_->tree->isExpanded(m->index(2, 0)));
        QVERIFY(!ui_->tree->currentIndex().isValid());

        // The fixture's level code selects item 35.
        QCOMPARE(ui_->ComboBoxLevel->currentIndex(), 35);
        QCOMPARE(ui_->EditFileName->text(), QStringLiteral("MySave"));
        QVERIFY(ui_->comboboxTasks->isEnabled());
        QVERIFY(ui_->ComboBoxLevel->isEnabled());
        QVERIFY(ui_->EditFileName->isEnabled());
        QVERIFY(!ui_->EditData->isEnabled());
        QCOMPARE(ui_->comboboxTasks->currentIndex(), -1);
    }

    // The leading space makes the level code unknown: the save opens without a level, and the box
    // stays enabled so one can be chosen.
    void openUnknownLevelOpensWithoutLevel() {
        const QString path = WriteInto(QStringLiteral("odd.sav"), FixtureSave("n", " CABH"));
        Open(path);
        QCOMPARE(w_->TreeModel()->rowCount(), 4);
        QCOMPARE(ui_->ComboBoxLevel->currentIndex(), -1);
        QVERIFY(ui_->ComboBoxLevel->isEnabled());
    }

    void openRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("eight zero bytes") << QByteArray(8, '\0');
        QTest::newRow("shorter than the prefix") << QByteArray(5, '\0');
        QByteArray second(8, '\0');
        // Only byte 4 is set; the rest of the eight bytes stay zero.
        second[4] = 1;
        QTest::newRow("second word not zero") << second + "a\nb\nc\nd\ne\nf\ng\nh\n";
        QTest::newRow("six lines") << QByteArray(8, '\0') + "a\nb\nc\nd\ne\nf\n";
    }
    void openRefused() {
        QFETCH(QByteArray, bytes);
        // Opening the fixture first shows that a refused file also empties the window.
        OpenFixture(); // a refused file also empties what was open
        const QString path = WriteInto(QStringLiteral("bad.sav"), bytes.toStdString());
        Open(path);
        QCOMPARE(LogLines(), (QStringList{QStringLiteral("Opened file \"%1\"").arg(path),
                                          QStringLiteral("Not a valid Velmoria saved game file")}));
        QVERIFY(!LineIsBold(0));
        // The refusal line is bold; the Opened line is not.
        QVERIFY(LineIsBold(1));
        ExpectResetState();
        QVERIFY(seam_->errors.empty());

        // Save is then refused for want of a level, and writes nothing.
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(LogLines().back(),
                 QStringLiteral("No level selected - please choose a level first."));
        QCOMPARE(seam_->confirmCount, 0);
        QCOMPARE(ReadFile(path), bytes.toStdString());
    }

    void twoFailedOpensKeepOnlyTheSecond() {
        // Only the prefix: nothing after it.
        const QString a = WriteInto(QStringLiteral("a.sav"), Prefix());
        const QString b = WriteInto(QStringLiteral("b.sav"), std::string(3, 'x'));
        Open(a);
        Open(b);
        // The first refusal's lines are gone: each open starts the log afresh.
        QCOMPARE(LogLines(), (QStringList{QStringLiteral("Opened file \"%1\"").arg(b),
                                          QStringLiteral("Not a valid Velmoria saved game file")}));
    }

    void openMissingFile() {
        OpenFixture();
        const QString missing = dir_->filePath(QStringLiteral("gone.sav"));
        Open(missing);
        QCOMPARE(seam_->errors.size(), std::size_t{1});
        QCOMPARE(seam_->errors[0].first, ProgramTitle());
        const QString text = seam_->errors[0].second;
        // The error begins with the quoted path and ends with exactly one full stop, never two.
        QVERIFY2(text.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)),
                 qPrintable(text));
        QVERIFY(text.endsWith(QLatin1Char('.')));
        QVERIFY(!text.endsWith(QStringLiteral("..")));
        QVERIFY(LogLines().isEmpty()); // cleared, and nothing opened
        ExpectResetState();
        // The path stays recorded although nothing could be read from it.
        QCOMPARE(w_->OpenPath(), missing);
    }

    void cancelledOpenKeepsTheSave() {
        OpenFixture();
        ClickNode(3);
        const QStringList log = LogLines();
        // No queued answer, so the dialog returns as cancelled.
        seam_->openAnswers.clear();
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        // Two dialogs: the fixture's and this cancelled one. Log, tree, focus and inputs are all
        // kept.
        QCOMPARE(seam_->openDirs.size(), 2);
        QCOMPARE(LogLines(), log);
        QCOMPARE(w_->TreeModel()->rowCount(), 4);
        QCOMPARE(w_->FocusedNode(), NodeId{3});
        QVERIFY(ui_->EditFileName->isEnabled());
    }

    void openDialogStartsInHomeFolderHere() {
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        // No file has been opened yet, so the dialog starts in the home folder.
        QCOMPARE(seam_->openDirs, QStringList{QDir::homePath()});
    }

    void selectingShowsValueOrNoValue_data() {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("valued top-level entry") << 0 << "7" << true;
        // An entry without a value and a table both show "<No Value>", and the box takes no
        // typing.
        QTest::newRow("top-level entry without value") << 1 << "<No Value>" << false;
        QTest::newRow("table") << 2 << "<No Value>" << false;
        QTest::newRow("child") << 4 << "5" << true;
    }
    void selectingShowsValueOrNoValue() {
        QFETCH(int, node);
        QFETCH(QString, shown);
        QFETCH(bool, enabled);
        OpenFixture();
        ClickNode(static_cast<NodeId>(node));
        QCOMPARE(ui_->EditData->text(), shown);
        QCOMPARE(ui_->EditData->isEnabled(), enabled);
        QVERIFY(ui_->EditDataLabel->isEnabled());
        QCOMPARE(LogLines().size(), 1);
    }

    // Trace: " 5 " is typed for node 3. The click on node 4 takes the focus first, so the edit is
    // committed to node 3. The log keeps the text as typed, the value is stored trimmed as "5",
    // and the box then shows node 4's own "5".
    void valueCommittedWhenClickingAnotherNode() {
        OpenFixture();
        ClickNode(3);
        TypeValue(QStringLiteral(" 5 "));
        ClickNode(4); // the click moves the focus first: the edit goes to node 3
        QCOMPARE(LogLines().back(), QStringLiteral("Changed: saved.Global.rank from: 3 to:  5 "));
        QCOMPARE(w_->Document().Tree().Value(3), std::string_view("5"));
        QCOMPARE(w_->Document().Tree().Value(4), std::string_view("5"));
        QCOMPARE(ui_->EditData->text(), QStringLiteral("5"));
        ClickNode(3);
        QCOMPARE(ui_->EditData->text(), QStringLiteral("5"));
    }

    // Both rows trim to the value already stored, so nothing changes.
    void unchangedValueLogsNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("same text") << "3";
        QTest::newRow("only spaces around it") << "  3 ";
    }
    void unchangedValueLogsNothing() {
        QFETCH(QString, typed);
        OpenFixture();
        ClickNode(3);
        TypeValue(typed);
        ui_->tree->setFocus(Qt::TabFocusReason);
        QCOMPARE(LogLines().size(), 1);
        QCOMPARE(w_->Document().Tree().IsEdited(3), false);
    }

    // TypeValue selects all and types nothing, and Backspace then deletes the selection, leaving
    // the value empty. An emptied value is later shown like a valueless entry: "<No Value>",
    // disabled, and the same icon as node 1.
    void emptiedTopLevelValueShowsNoValueNextTime() {
        OpenFixture();
        ClickNode(0);
        TypeValue(QString());
        QTest::keyClick(ui_->EditData, Qt::Key_Backspace);
        ClickNode(4);
        QCOMPARE(LogLines().back(), QStringLiteral("Changed: first.entry from: 7 to: "));
        ClickNode(0);
        QCOMPARE(ui_->EditData->text(), QStringLiteral("<No Value>"));
        QVERIFY(!ui_->EditData->isEnabled());
        QCOMPARE(w_->TreeModel()->IndexOf(0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 w_->TreeModel()->IndexOf(1).data(Qt::DecorationRole).value<QIcon>().cacheKey());
    }

    // Return in the box does not commit; only leaving the box does.
    void enterDoesNotCommit() {
        OpenFixture();
        ClickNode(3);
        TypeValue(QStringLiteral("8"));
        QTest::keyClick(ui_->EditData, Qt::Key_Return);
        QCOMPARE(w_->Document().Tree().Value(3), std::string_view("3"));
        QCOMPARE(LogLines().size(), 1);
    }

    // U+0100 has no byte in a save, so the edit is refused by name and code point, and node 3
    // keeps "3" unedited.
    void characterWithoutByteIsRefused() {
        OpenFixture();
        ClickNode(3);
        TypeValue(QStringLiteral("4\u0100"));
        ClickNode(4);
        QCOMPARE(LogLines().back(),
                 QStringLiteral("Not changed: saved.Global.rank - the character \"\u0100\" "
                                "(U+0100) cannot be stored in a save"));
        QCOMPARE(w_->Document().Tree().Value(3), std::string_view("3"));
        QVERIFY(!w_->Document().Tree().IsEdited(3));
    }

    void windows1252CharactersSurviveSaving() {
        OpenFixture();
        const std::string before = ReadFile(save_);
        ClickNode(3);
        TypeValue(QStringLiteral("\u20AC"));
        // U+0081 is inserted directly because no key event types it.
        ui_->EditData->insert(QStringLiteral("\u0081")); // pasted: no key types it
        TypeInto(ui_->EditData, QStringLiteral("\u00FF"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        ExpectSavedOver(before);
        const std::string bytes = ReadFile(save_);
        // Each of the three characters is stored as one byte.
        QVERIFY(bytes.find("saved.Global.rank|\x80\x81\xFF\n") != std::string::npos);
        // The log names the byte that has no printable character as an escape.
        QCOMPARE(LogLines()[1],
                 QStringLiteral("Changed: saved.Global.rank from: 3 to: \u20AC\\x81\u00FF"));
    }

    void saveNameTrimmedOnLeaving() {
        OpenFixture();
        QTest::mouseClick(ui_->EditFileName, Qt::LeftButton);
        ui_->EditFileName->selectAll();
        TypeInto(ui_->EditFileName, QStringLiteral("   New name \u00A0 "));
        ui_->tree->setFocus(Qt::MouseFocusReason);
        // Bytes 0 to 32 go; the no-break space (160) is kept.
        QCOMPARE(ui_->EditFileName->text(), QStringLiteral("New name \u00A0"));
        // Told as the tool tells it: the name as stored.
        QCOMPARE(LogLines().size(), 2);
        QCOMPARE(LogLines().back(), QStringLiteral("File name changed to: New name \u00A0"));
    }

    void saveNameWithoutByteIsRefused() {
        OpenFixture();
        QTest::mouseClick(ui_->EditFileName, Qt::LeftButton);
        TypeInto(ui_->EditFileName, QStringLiteral(" \u0416"));
        ui_->tree->setFocus(Qt::MouseFocusReason);
        QCOMPARE(LogLines().back(),
                 QStringLiteral("File name not changed: the character "
                                "\"\u0416\" (U+0416) cannot be stored in a save"));
        QCOMPARE(ui_->EditFileName->text(), QStringLiteral("MySave"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        // The refused name leaves "MySave" on disk, right after the prefix.
        QVERIFY(ReadFile(save_).find(Prefix() + "MySave\n") == 0);
    }

    void levelChangeLogged() {
        OpenFixture();
        ui_->ComboBoxLevel->setFocus();
        // Down moves from item 35 to 36 and logs the change at once.
        QTest::keyClick(ui_->ComboBoxLevel, Qt::Key_Down);
        QCOMPARE(ui_->ComboBoxLevel->currentIndex(), 36);
        QCOMPARE(LogLines().back(),
                 QStringLiteral("Level changed to: ") + Text(std::string(LevelTitles[36])));
        QCOMPARE(LogLines().size(), 2);
    }

    void saveWithoutLevelRefused() {
        // An unknown level code opens without a level.
        const QString path = WriteInto(QStringLiteral("nolevel.sav"), FixtureSave("n", "NOWHERE"));
        const std::string before = ReadFile(path);
        Open(path);
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(LogLines().back(),
                 QStringLiteral("No level selected - please choose a level first."));
        // The refusal is bold, and no confirmation is asked.
        QVERIFY(LineIsBold(LogLines().size() - 1));
        QCOMPARE(seam_->confirmCount, 0);
        QCOMPARE(ReadFile(path), before);

        // Once a level is chosen the save goes through.
        ui_->ComboBoxLevel->setCurrentIndex(3);
        // Emitting activated by hand, since setCurrentIndex does not, records the pick.
        emit ui_->ComboBoxLevel->activated(3);
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        ExpectSavedOver(before);
        // The chosen level's code is now written in the file.
        QVERIFY(ReadFile(path).find("\nbves\n") != std::string::npos);
    }

    void saveAnsweredNo() {
        OpenFixture();
        const std::string before = ReadFile(save_);
        ClickNode(3);
        TypeValue(QStringLiteral("9"));
        seam_->confirmAnswer = false;
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        // The confirmation was asked once, and answered No.
        QCOMPARE(seam_->confirmCount, 1);
        // The pending edit was committed, but nothing was written.
        QCOMPARE(LogLines().back(), QStringLiteral("Changed: saved.Global.rank from: 3 to: 9"));
        QCOMPARE(ReadFile(save_), before);
    }

    void saveWritesWhatTheCoreComposes() {
        // CR LF breaks come back as LF, an edit and a level change go in.
        save_ = WriteInto(QStringLiteral("crlf.sav"), FixtureSave("  Spaced  ", "cabh", "\r\n"));
        Open(save_);
        ClickNode(4);
        TypeValue(QStringLiteral(" 99"));
        ui_->ComboBoxLevel->setFocus();
        // Up moves the level from 35 to 34, the index set on the expected document below.
        QTest::keyClick(ui_->ComboBoxLevel, Qt::Key_Up);
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->confirmCount, 1);
        QVERIFY(seam_->errors.empty());
        ExpectSavedOver(FixtureSave("  Spaced  ", "cabh", "\r\n"));

        // The same open, edit and level change replayed through the document API give the bytes
        // the window must have written.
        SaveDocument expected;
        QCOMPARE(expected.OpenBytes(FixtureSave("  Spaced  ", "cabh", "\r\n")),
                 OpenResult::Accepted);
        QVERIFY(expected.CommitValue(4, " 99"));
        expected.SetLevelIndex(34);
        const std::string written = ReadFile(save_);
        QCOMPARE(written, expected.ComposeAll());
        // The name was not left, so it is written as it stands.
        QVERIFY(written.find(Prefix() + "  Spaced  \nwwma\n") == 0);

        // Saving again without changes writes the same bytes.
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(ReadFile(save_), written);
    }

    void failedSaveReportedNotLogged() {
        QTemporaryDir other;
        const QString path = other.filePath(QStringLiteral("x.sav"));
        QVERIFY(WriteFile(path, FixtureSave("n", "CABH")));
        Open(path);
        // The folder holding the save is removed after opening, so the file can no longer be
        // created there.
        QVERIFY(QDir(other.path()).removeRecursively());
        // The file is gone; told so, the user chooses to write it anyway.
        seam_->overwriteAnswer = true;
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        // The seam was asked once whether to write the missing file, and the write then failed
        // with one error.
        QCOMPARE(seam_->overwriteQuestions.size(), 1);
        QCOMPARE(seam_->errors.size(), std::size_t{1});
        QCOMPARE(seam_->errors[0].first, ProgramTitle());
        QVERIFY2(seam_->errors[0].second.startsWith(
                     QStringLiteral("Cannot create file \"%1\". ").arg(path)),
                 qPrintable(seam_->errors[0].second));
        // A failed save adds no "Saved" line to the log.
        QVERIFY(!LogLines().contains(QStringLiteral("Saved changes to file")));
        // The window carries on.
        QVERIFY(ui_->ComboBoxLevel->isEnabled());
        QCOMPARE(w_->TreeModel()->rowCount(), 4);
    }

    void failedSaveWhenTheFileBecameAFolder() {
        OpenFixture();
        // A folder in the file's place cannot be replaced by the new file.
        QVERIFY(QFile::remove(save_));
        // A folder now has the save's name.
        QVERIFY(QDir().mkdir(save_));
        seam_->overwriteAnswer = true;
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->overwriteQuestions.size(), 1);
        QCOMPARE(seam_->errors.size(), std::size_t{1});
        QVERIFY(QFileInfo(save_).isDir());
        QVERIFY(!LogLines().contains(QStringLiteral("Saved changes to file")));
    }

    void failedSaveWhenNoBackupCanBeKept() {
        OpenFixture();
        const std::string before = ReadFile(save_);
        // A file where the backup folder should be: no backup, so no save.
        const QString blocked = WriteInto(QStringLiteral("not-a-folder"), "x");
        // The backup folder's path names a regular file, so no backup can be made and the save is
        // stopped before writing.
        qputenv("VELMORIA_BACKUP_DIR", QFile::encodeName(blocked));
        ClickNode(3);
        TypeValue(QStringLiteral("9"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->errors.size(), std::size_t{1});
        QVERIFY2(seam_->errors[0].second.contains(QStringLiteral("No backup of it could be kept")),
                 qPrintable(seam_->errors[0].second));
        QVERIFY(ReadFile(save_) == before);
        QVERIFY(!LogLines().contains(QStringLiteral("Saved changes to file")));
        // The edit is still unsaved.
        QVERIFY(w_->isWindowModified());
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(), 3);

        // With the folder usable again the same changes are saved.
        qputenv("VELMORIA_BACKUP_DIR", QFile::encodeName(BackupDir()));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        ExpectSavedOver(before);
        QVERIFY(!w_->isWindowModified());
    }

    // A path in a log line is one line whatever its name holds, escaped as
    // the Windows window escapes it.
    void aPathsControlCharactersAreShownEscaped() {
        OpenFixture();
        // A folder name holding a tab and a line break.
        const QString folder = dir_->path() + QStringLiteral("/backups\tnew\nline");
        qputenv("VELMORIA_BACKUP_DIR", QFile::encodeName(folder));
        ClickNode(3);
        TypeValue(QStringLiteral("9"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        // The variable is restored right after the save, so later steps use the usual folder.
        qputenv("VELMORIA_BACKUP_DIR", QFile::encodeName(BackupDir()));
        const QString last = LogLines().back();
        // The tab and the line break are shown as the two-character escapes \t and \n, keeping the
        // log line single.
        QVERIFY2(last.startsWith(QStringLiteral("The version it replaced is kept as ") +
                                 dir_->path() + QStringLiteral("/backups\\tnew\\nline/")),
                 qPrintable(last));
        QVERIFY(!last.contains(QLatin1Char('\t')));
    }

    // A backups folder others could use against the player is refused, and
    // the box says how to go on.
    void failedSaveInABackupFolderNotOwnNamesTheWayOut_data() {
        // One row for a folder in another user's home, one for a folder anyone may write.
        AddBoolRows("othersHome", "root with the home of another user", "folder others may write");
    }
    void failedSaveInABackupFolderNotOwnNamesTheWayOut() {
        QFETCH(bool, othersHome);
        // chown to another user requires root.
        if (othersHome && ::geteuid() != 0) {
            QSKIP("needs root to make a home of another user");
        }
        OpenFixture();
        const std::string before = ReadFile(save_);
        const QString folder = dir_->filePath(othersHome ? "home" : "shared");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray bytes = QFile::encodeName(folder);
        // Mode 0777 lets every user write the folder.
        QCOMPARE(::chmod(bytes.constData(), 0777), 0);
        if (othersHome) {
            QCOMPARE(::chown(bytes.constData(), kNobody, kNobody), 0);
        }
        // For the home row, HOME points at the other user's folder, XDG_DATA_HOME and the backup
        // variable are emptied, and the folder comes from HOME. For the shared row, the variable
        // names the folder directly.
        const ScopedEnv home("HOME", othersHome ? bytes : qgetenv("HOME"));
        const ScopedEnv data("XDG_DATA_HOME", othersHome ? QByteArray() : qgetenv("XDG_DATA_HOME"));
        qputenv("VELMORIA_BACKUP_DIR", othersHome ? QByteArray() : bytes);
        ClickNode(3);
        TypeValue(QStringLiteral("9"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->errors.size(), std::size_t{1});
        const QString& text = seam_->errors[0].second;
        // The error names the folder's owner by name and uid, or says that others may write the
        // folder.
        QVERIFY2(text.contains(othersHome ? QStringLiteral("nobody (uid 65534)")
                                          : QStringLiteral("others than its owner may write")),
                 qPrintable(text));
        // Each message points to the variable that names another folder.
        QVERIFY2(text.contains(QStringLiteral("VELMORIA_BACKUP_DIR")), qPrintable(text));
        QVERIFY(ReadFile(save_) == before);
        QVERIFY(w_->isWindowModified());
        // Nothing of root's is left in the other user's home.
        QVERIFY(QDir(folder)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    // Choosing the Lives task opens table 2, selects node 4 alone and fills the value box, and
    // logs nothing.
    void taskIntoCollapsedTable() {
        OpenFixture();
        const QModelIndex table = w_->TreeModel()->IndexOf(2);
        QVERIFY(!ui_->tree->isExpanded(table));
        ChooseTask(kTaskLives);
        QVERIFY(ui_->tree->isExpanded(table));
        QCOMPARE(w_->FocusedNode(), NodeId{4});
        QCOMPARE(ui_->tree->selectionModel()->selectedRows(),
                 QModelIndexList{w_->TreeModel()->IndexOf(4)});
        QCOMPARE(ui_->EditData->text(), QStringLiteral("5"));
        QVERIFY(ui_->EditData->isEnabled());
        QCOMPARE(ui_->comboboxTasks->currentIndex(), int(kTaskLives));
        QCOMPARE(w_->TaskNode(), NodeId{4});
        QCOMPARE(LogLines().size(), 1);
    }

    void taskFindsTheFirstNode() {
        OpenFixture();
        ChooseTask(kTaskFirst);
        QCOMPARE(w_->FocusedNode(), NodeId{0});
        // The First task finds node 0 and fills the box with its value, 7.
        QCOMPARE(ui_->EditData->text(), QStringLiteral("7"));
        QCOMPARE(ui_->comboboxTasks->currentIndex(), int(kTaskFirst));
    }

    void taskWithoutMatchChangesNothingAndSaysSo_data() {
        QTest::addColumn<int>("task");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no such entry") << int(kTaskNothing) << "Not in this save: no.such.entry";
        QTest::newRow("empty item name") << int(kTaskEmpty) << "Not in this save: ";
    }
    // From node 6, a task whose entry is missing, or which has an empty item name, leaves the
    // focus and value as they were, resets the combo to -1 and adds one log line.
    void taskWithoutMatchChangesNothingAndSaysSo() {
        QFETCH(int, task);
        QFETCH(QString, logged);
        OpenFixture();
        ClickNode(6);
        ChooseTask(task);
        QCOMPARE(w_->FocusedNode(), NodeId{6});
        QCOMPARE(ui_->EditData->text(), QStringLiteral("1"));
        QCOMPARE(w_->TaskNode(), kNoNode);
        // A task that did nothing is not shown as chosen, as in the Windows window.
        QCOMPARE(ui_->comboboxTasks->currentIndex(), -1);
        QCOMPARE(LogLines().size(), 2);
        QCOMPARE(LogLines().back(), logged);
        QVERIFY(!w_->HasUnsavedChanges());
    }

    void taskBeforeOpenDoesNothing() {
        // Nothing is open, so no node becomes current and the log keeps its initial lines.
        ChooseTask(kTaskRank);
        QVERIFY(!ui_->tree->currentIndex().isValid());
        QCOMPARE(LogLines(), InitialLogLines());
    }

    void taskClearedWhenMovingToAnotherEntry_data() {
        QTest::addColumn<int>("other");
        // other.b has the task entry's position under another table: only
        // the entry itself counts, so the task clears there too.
        QTest::newRow("same position, other table") << 7;
        QTest::newRow("sibling") << 3;
        QTest::newRow("top level") << 0;
    }
    // Moving to any entry other than the task's own resets the combo and clears TaskNode.
    void taskClearedWhenMovingToAnotherEntry() {
        QFETCH(int, other);
        OpenFixture();
        ChooseTask(kTaskLives);
        QCOMPARE(ui_->comboboxTasks->currentIndex(), int(kTaskLives));
        ClickNode(static_cast<NodeId>(other));
        QCOMPARE(ui_->comboboxTasks->currentIndex(), -1);
        QCOMPARE(w_->TaskNode(), kNoNode);
    }

    // Clicking the task's own entry again, and editing it, keeps the task shown.
    void taskKeptWhileItsEntryStaysFocused() {
        OpenFixture();
        ChooseTask(kTaskLives);
        ClickNode(4);
        QCOMPARE(ui_->comboboxTasks->currentIndex(), int(kTaskLives));
        TypeValue(QStringLiteral("6"));
        ClickNode(4);
        QCOMPARE(ui_->comboboxTasks->currentIndex(), int(kTaskLives));
        QCOMPARE(w_->Document().Tree().Value(4), std::string_view("6"));
    }

    void dropDownWidensToWidestItem() {
        // A long description gets room; short ones keep the box's width.
        ui_->comboboxTasks->addItem(QString(80, QLatin1Char('W')));
        w_->comboboxTasksDropDown();
        const int widest = w_->fontMetrics().horizontalAdvance(QString(80, QLatin1Char('W')));
        QVERIFY(ui_->comboboxTasks->view()->minimumWidth() >= widest);
        ui_->comboboxTasks->clear();
        ui_->comboboxTasks->addItem(QStringLiteral("x"));
        w_->comboboxTasksDropDown();
        // With only short items the list is exactly as wide as the box.
        QCOMPARE(ui_->comboboxTasks->view()->minimumWidth(), ui_->comboboxTasks->width());
        w_->ComboBoxLevelDropDown();
        QVERIFY(ui_->ComboBoxLevel->view()->minimumWidth() >= ui_->ComboBoxLevel->width());
    }

    void openListShowsItsWidestDescriptionWhole() {
        // The default tasks: more than the list shows at once, so it scrolls.
        RecordingSeam seam;
        // No file exists at this path, so the default tasks are written and listed.
        TFormMain w(dir_->filePath(QStringLiteral("default.ini")), &seam);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DropDownComboBox* box = FormControls(w).comboboxTasks;
        // Enabled by hand, since nothing is open here.
        box->setEnabled(true);
        box->showPopup();
        QAbstractItemView* list = box->view();
        QTRY_VERIFY(list->isVisible());
        QVERIFY(list->verticalScrollBar()->isVisible());
        const QFontMetrics metrics = list->fontMetrics();
        int widest = 0;
        // Finds the item whose text takes the most pixels in the list's font.
        for (int i = 1; i < box->count(); ++i) {
            if (metrics.horizontalAdvance(box->itemText(i)) >
                metrics.horizontalAdvance(box->itemText(widest))) {
                widest = i;
            }
        }
        QVERIFY(box->itemText(widest).startsWith(QStringLiteral("[Ammo] Change the maximum")));
        // Margin room on both sides of the text, as the style reserves around an item.
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const QRect item = list->visualRect(list->model()->index(widest, 0));
        // The item's width is cut at the viewport's right edge, so a scroll bar that covers part
        // of the item counts against the room.
        const int room = std::min(item.right(), list->viewport()->width() - 1) - item.left() + 1;
        QVERIFY2(room - margins >= metrics.horizontalAdvance(box->itemText(widest)),
                 qPrintable(QStringLiteral("room %1, text %2")
                                .arg(room - margins)
                                .arg(metrics.horizontalAdvance(box->itemText(widest)))));
        box->hidePopup();
    }

    void logLinkClicksOpenOnlyWebAddresses() {
        w_->MemoLogURLClick(QStringLiteral("https://a.example/x"));
        // A file address is not opened; only the web address reaches the seam.
        w_->MemoLogURLClick(QStringLiteral("file:///etc/passwd"));
        QCOMPARE(seam_->urls, std::vector<QUrl>{QUrl(QStringLiteral("https://a.example/x"))});
    }

    void clickOnLogAddress_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
    }
    void clickOnLogAddress() {
        QFETCH(Qt::MouseButton, button);
        const QString address = InitialLogLines()[2];
        QTextCursor c(ui_->MemoLog->document()->findBlockByNumber(2));
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
        const QPoint at = ui_->MemoLog->cursorRect(c).center();
        QCOMPARE(ui_->MemoLog->anchorAt(at), address);
        QTest::mouseClick(ui_->MemoLog->viewport(), button, {}, at);
        QCOMPARE(seam_->urls.size(), std::size_t{1});
        QCOMPARE(seam_->urls[0], QUrl(address));
        // Pressing on the link and releasing elsewhere is no click.
        QTest::mousePress(ui_->MemoLog->viewport(), button, {}, at);
        // Released at another point, so no click happens and no second address is opened.
        QTest::mouseRelease(ui_->MemoLog->viewport(), button, {}, QPoint(1, 1));
        QCOMPARE(seam_->urls.size(), std::size_t{1});
    }

    void resizingKeepsTheLayout() {
        w_->resize(700, 650);
        QTest::qWait(0);
        QCOMPARE(w_->size(), QSize(700, 650));
        // The log is 65 high at the bottom, the panel is 184 above it, and the tree fills the
        // rest: 650 - 65 - 184 = 401.
        QCOMPARE(ui_->MemoLog->geometry(), QRect(0, 650 - 65, 700, 65));
        QCOMPARE(ui_->pnlContainer->geometry(), QRect(0, 650 - 65 - 184, 700, 184));
        QCOMPARE(ui_->tree->geometry(), QRect(0, 0, 700, 650 - 65 - 184));
        // Buttons keep their distance to the right edge; boxes widen.
        QCOMPARE(700 - ui_->btnSave->geometry().right() - 1, 11);
        QCOMPARE(700 - ui_->btnOpen->geometry().right() - 1, 107);
        // Each box grows by the extra window width, 700 - 451 = 249, over its design width.
        QCOMPARE(ui_->EditData->width(), 433 + 249);
        QCOMPARE(ui_->EditFileName->width(), 433 + 249);
        QCOMPARE(ui_->ComboBoxLevel->width(), 433 + 249);
        QCOMPARE(ui_->comboboxTasks->width(), 241 + 249);
        QCOMPARE(ui_->EditData->pos(), QPoint(7, 20));
    }

    void minimumIsTheDesignSize() {
        QCOMPARE(w_->minimumSize(), QSize(451, 472));
        w_->resize(200, 100);
        QCOMPARE(w_->size(), QSize(451, 472));
        // At the minimum of 451 × 472 the tree keeps 472 - 65 - 184 = 223.
        QCOMPARE(ui_->tree->geometry(), QRect(0, 0, 451, 223));
        QCOMPARE(ui_->pnlContainer->geometry(), QRect(0, 223, 451, 184));
        QCOMPARE(ui_->MemoLog->geometry(), QRect(0, 407, 451, 65));
        QCOMPARE(ui_->btnOpen->geometry(), QRect(254, 133, 90, 45));
        QCOMPARE(ui_->comboboxTasks->geometry(), QRect(7, 148, 241, 22));
    }

    void tabOrder() {
        OpenFixture();
        // Node 3 has a value, so the value box is enabled and takes part in the tab order.
        ClickNode(3); // the value box is enabled only for an entry with a value
        ui_->EditFileName->setFocus(Qt::TabFocusReason);
        QList<QWidget*> order{QApplication::focusWidget()};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        QCOMPARE(order, (QList<QWidget*>{ui_->EditFileName, ui_->EditData, ui_->comboboxTasks,
                                         ui_->ComboBoxLevel}));
        // The Open button takes no focus, so it is skipped by Tab.
        QCOMPARE(ui_->btnOpen->focusPolicy(), Qt::NoFocus);
    }

    void tabbingAwayCommits() {
        OpenFixture();
        ClickNode(6);
        TypeValue(QStringLiteral("12"));
        // Tabbing out of the box commits the edit like any other focus move.
        QTest::keyClick(ui_->EditData, Qt::Key_Tab);
        QCOMPARE(LogLines().back(), QStringLiteral("Changed: other.a from: 1 to: 12"));
    }

    void logEndsInEmptyLineAndFollowsNewLines() {
        OpenFixture();
        for (int i = 0; i < 40; ++i) {
            // Alternating nodes 3 and 4 with values 100 to 139, so every edit differs from the
            // stored value and logs one line: 1 + 40 = 41.
            ClickNode(static_cast<NodeId>(3 + i % 2));
            TypeValue(QString::number(100 + i));
            ui_->tree->setFocus(Qt::MouseFocusReason);
        }
        QCOMPARE(LogLines().size(), 41);
        QTextDocument* doc = ui_->MemoLog->document();
        QVERIFY(doc->lastBlock().text().isEmpty());
        // The cursor sits at the end of the text, and the view is scrolled to the bottom, so new
        // lines stay visible.
        QCOMPARE(ui_->MemoLog->textCursor().position(), doc->characterCount() - 1);
        QScrollBar* bar = ui_->MemoLog->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // --- Edits are never cut, rewritten or dropped behind the player's back ---

    void longTextGoesThroughWhole_data() {
        QTest::addColumn<bool>("isName");
        QTest::addColumn<int>("size");
        for (int size : {40000, 1000000}) {
            // Both sizes run once for a value and once for the save name.
            QTest::addRow("value of %d bytes", size) << false << size;
            QTest::addRow("save name of %d bytes", size) << true << size;
        }
    }
    void longTextGoesThroughWhole() {
        QFETCH(bool, isName);
        QFETCH(int, size);
        const std::string text(static_cast<std::size_t>(size), 'v');
        std::vector<std::string> entries = FixtureEntries();
        // A line with the long value is appended after the fixture's eight.
        entries.push_back("long.entry|" + text); // node 8, top level
        const std::string original = SaveWith(isName ? text : "MySave", "cabh", entries);
        save_ = WriteInto(QStringLiteral("long.sav"), original);
        Open(save_);
        QLineEdit* box = isName ? ui_->EditFileName : ui_->EditData;
        if (!isName) {
            ClickNode(8);
        }
        QCOMPARE(box->text().size(), size);
        box->setFocus(Qt::MouseFocusReason);
        // Focus enters the box and leaves it untouched, so nothing is committed, and saving writes
        // the file as read.
        ui_->tree->setFocus(Qt::MouseFocusReason); // left without a change
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        ExpectSavedOver(original);
        QVERIFY(ReadFile(save_) == original);
        // Opened, Saved, and the backup line.
        QCOMPARE(LogLines().size(), 3);

        // Typed at its end: exactly that change.
        box->setFocus(Qt::MouseFocusReason);
        box->end(false);
        TypeInto(box, QStringLiteral("x"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        std::string expected = original;
        // For a name, the x follows the 8-byte prefix and the name. For a value, the long entry is
        // the file's last line, so the x lands before its final line break.
        const std::size_t at = isName ? 8 + text.size() : original.size() - 1;
        expected.insert(at, "x");
        QVERIFY(ReadFile(save_) == expected);
        if (!isName) {
            const QString changed = LogLines()[3];
            // The log shortens the long value with an ellipsis and the full byte count, size + 1
            // with the x, keeping the line under 500 characters.
            QVERIFY2(changed.endsWith(QStringLiteral("\u2026 (%1 bytes)").arg(size + 1)),
                     qPrintable(changed.right(40)));
            QVERIFY(changed.size() < 500);
        }
    }

    void paddedValueSelectedAndSavedStaysAsRead() {
        std::vector<std::string> entries = FixtureEntries();
        // A value padded with spaces; the name is padded too.
        entries.push_back("m|  7 "); // node 8
        const std::string original = SaveWith("  Padded ", "cabh", entries);
        save_ = WriteInto(QStringLiteral("padded.sav"), original);
        Open(save_);
        ClickNode(8);
        QCOMPARE(ui_->EditData->text(), QStringLiteral("  7 "));
        // Clicking into both boxes and leaving them without typing must not trim either text.
        QTest::mouseClick(ui_->EditData, Qt::LeftButton);
        QTest::mouseClick(ui_->EditFileName, Qt::LeftButton);
        ClickNode(3);
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        // Opened, Saved and the backup line, with no change logged.
        QCOMPARE(LogLines().size(), 3);
        QCOMPARE(LogLines().front(), QStringLiteral("Opened file \"%1\"").arg(save_));
        ExpectSavedOver(original);
        QVERIFY(ReadFile(save_) == original);
    }

    void refusedTextInBothFrontEnds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("reason");
        const QString bar =
            QStringLiteral("the character \"|\" (U+007C) cannot be stored in a value");
        const QString lf = QStringLiteral("the character U+000A cannot be stored in a save");
        QTest::newRow("bar typed") << "v|w" << false << bar;
        QTest::newRow("bar pasted") << "v|w" << true << bar;
        QTest::newRow("line break pasted at the end") << "9\n" << true << lf;
        QTest::newRow("line break pasted inside") << "1\n2" << true << lf;
        QTest::newRow("CR pasted")
            << "\r9" << true << "the character U+000D cannot be stored in a save";
    }
    void refusedTextInBothFrontEnds() {
        QFETCH(QString, text);
        QFETCH(bool, paste);
        QFETCH(QString, reason);
        OpenFixture();
        ClickNode(3);
        QTest::mouseClick(ui_->EditData, Qt::LeftButton);
        ui_->EditData->selectAll();
        if (paste) {
            // Inserted directly, as a paste would be, since no key types a line break.
            ui_->EditData->insert(text);
            if (ui_->EditData->text() != text) {
                // The box itself turned the break into something else.
                ui_->EditData->setText(text);
            }
        } else {
            TypeInto(ui_->EditData, text);
        }
        // The save click commits the pending text, which is refused with the row's reason.
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(LogLines()[1], QStringLiteral("Not changed: saved.Global.rank - ") + reason);
        // After the refusal the box shows the stored "3" again, and the file still holds it.
        QCOMPARE(ui_->EditData->text(), QStringLiteral("3"));
        QVERIFY(ReadFile(save_).find("saved.Global.rank|3\n") != std::string::npos);

        // The tool refuses the same text with the same reason.
        SaveDocument doc;
        QCOMPARE(doc.OpenBytes(SaveWith("MySave", "CABH", FixtureEntries())), OpenResult::Accepted);
        const std::string bytes = text.toStdString();
        // The command-line edit path must refuse the same text by throwing CommandFailure with the
        // same message.
        try {
            cli::ApplyEdits(doc, {{cli::SaveEdit::Kind::Value, "saved.Global.rank", bytes}});
            QFAIL("the tool took it");
        } catch (const cli::CommandFailure& e) {
            QCOMPARE(QString::fromStdString(e.message()),
                     QStringLiteral("Not changed: saved.Global.rank - ") + reason);
        }
        QCOMPARE(doc.Tree().Value(3), std::string_view("3"));
    }

    void bothFrontEndsWriteAndLogTheSameAcceptedEdits_data() {
        QTest::addColumn<QString>("name");
        QTest::addRow("renamed") << QStringLiteral(" New|name ");
        QTest::addRow("name emptied") << QString();
        QTest::addRow("name of blanks") << QStringLiteral("   ");
    }
    void bothFrontEndsWriteAndLogTheSameAcceptedEdits() {
        QFETCH(QString, name);
        OpenFixture();
        ClickNode(3);
        TypeValue(QStringLiteral("  9 "));
        QTest::mouseClick(ui_->EditFileName, Qt::LeftButton);
        ui_->EditFileName->selectAll();
        // Delete removes the selected name, since an empty string types nothing.
        if (name.isEmpty()) {
            QTest::keyClick(ui_->EditFileName, Qt::Key_Delete);
        }
        TypeInto(ui_->EditFileName, name);
        // The focus leaves the name box, which commits it, before the level is set.
        ui_->ComboBoxLevel->setFocus(Qt::TabFocusReason);
        ui_->ComboBoxLevel->setCurrentIndex(48);
        w_->ComboBoxLevelChange(48);
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        SaveDocument doc;
        QCOMPARE(doc.OpenBytes(SaveWith("MySave", "CABH", FixtureEntries())), OpenResult::Accepted);
        const auto log =
            cli::ApplyEdits(doc, {{cli::SaveEdit::Kind::Value, "saved.Global.rank", "  9 "},
                                  {cli::SaveEdit::Kind::SaveName, {}, name.toStdString()},
                                  {cli::SaveEdit::Kind::Level, {}, std::string(LevelCodes[48])}});
        QVERIFY(ReadFile(save_) == doc.ComposeAll());
        QStringList toolLines;
        for (const std::string& line : log) {
            toolLines << QString::fromStdString(line);
        }
        QCOMPARE(LogLines().mid(1, 3), toolLines);
        if (name.trimmed().isEmpty()) {
            QCOMPARE(toolLines[1],
                     QStringLiteral("File name emptied: it is saved as No name! - 0:00"));
            // An empty or blank name is written as the 16 bytes after the 8-byte prefix: the fixed
            // name and its line break.
            QVERIFY(ReadFile(save_).substr(8, 16) == "No name! - 0:00\n");
        }
    }

    void refusedSaveNameStopsSave() {
        OpenFixture();
        const std::string before = ReadFile(save_);
        QTest::mouseClick(ui_->EditFileName, Qt::LeftButton);
        TypeInto(ui_->EditFileName, QStringLiteral(" \u0416"));
        // Save is clicked while the name box still has the focus, so Save commits the name. The
        // refusal stops the save before any confirmation.
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton); // the box is not left
        QCOMPARE(LogLines().back(),
                 QStringLiteral("File name not changed: the character "
                                "\"\u0416\" (U+0416) cannot be stored in a save"));
        QCOMPARE(seam_->confirmCount, 0);
        QVERIFY(!LogLines().contains(QStringLiteral("Saved changes to file")));
        QVERIFY(ReadFile(save_) == before);
    }

    void unsavedChangesAskBeforeGoingOn_data() {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("confirm"); // the answer to "Save changes to file?"
        // Four answers for each of closing and opening, eight rows in all.
        for (bool closing : {true, false}) {
            const char* what = closing ? "close" : "open";
            QTest::addRow("%s, save", what) << closing << int(SaveChangesAnswer::Save) << true;
            QTest::addRow("%s, save answered No", what)
                << closing << int(SaveChangesAnswer::Save) << false;
            QTest::addRow("%s, discard", what)
                << closing << int(SaveChangesAnswer::Discard) << true;
            QTest::addRow("%s, cancel", what) << closing << int(SaveChangesAnswer::Cancel) << true;
        }
    }
    void unsavedChangesAskBeforeGoingOn() {
        QFETCH(bool, closing);
        QFETCH(int, answer);
        QFETCH(bool, confirm);
        OpenFixture();
        const std::string before = ReadFile(save_);
        ClickNode(3);
        // An uncommitted value still in the box counts as an unsaved change.
        TypeValue(QStringLiteral("8")); // still in the box: it counts
        seam_->changesAnswer = static_cast<SaveChangesAnswer>(answer);
        seam_->confirmAnswer = confirm;
        const QString other =
            WriteInto(QStringLiteral("other.sav"), SaveWith("Other", "CABH", FixtureEntries()));
        bool closed = false;
        if (closing) {
            closed = w_->close();
        } else {
            Open(other);
        }
        QCOMPARE(seam_->changesQuestions,
                 QStringList{QStringLiteral("Save changes to \"fixture.sav\" before %1?")
                                 .arg(closing ? QStringLiteral("closing")
                                              : QStringLiteral("opening another file"))});
        // Written only for Save followed by Yes. The window goes on after a write or a Discard;
        // otherwise, that is after Cancel or after Save answered No, it stays with the edit in
        // place.
        const bool saved = answer == int(SaveChangesAnswer::Save) && confirm;
        const bool goOn = saved || answer == int(SaveChangesAnswer::Discard);
        QCOMPARE(ReadFile(save_) != before, saved);
        if (closing) {
            QCOMPARE(closed, goOn);
        } else {
            QCOMPARE(w_->OpenPath(), goOn ? other : save_);
            // A second dialog is shown only when the window goes on to open another file.
            QCOMPARE(seam_->openDirs.size(), goOn ? 2 : 1);
        }
        if (!goOn) {
            QCOMPARE(w_->Document().Tree().Value(3), std::string_view("8"));
            QVERIFY(w_->HasUnsavedChanges());
        }
    }

    void noQuestionWithoutUnsavedChanges() {
        OpenFixture();
        ClickNode(3);
        TypeValue(QStringLiteral("8"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        // After the save there is nothing unsaved, so neither reopening nor closing asks a
        // question.
        Open(save_);
        QVERIFY(w_->close());
        QVERIFY(seam_->changesQuestions.isEmpty());
    }

    void titleShowsWhatIsOpen() {
        const QString plain = QStringLiteral("Velmoria Saved Game Editor");
        QCOMPARE(w_->windowTitle(), plain);
        save_ = WriteInto(QStringLiteral("Profile one"), SaveWith("n", "CABH", FixtureEntries()));
        Open(save_);
        // [*] is the place Qt fills with the modified mark.
        QCOMPARE(w_->windowTitle(), QStringLiteral("Profile one[*] - ") + plain);
        QVERIFY(!w_->isWindowModified());
        w_->ComboBoxLevelChange(3);
        QVERIFY(w_->isWindowModified());
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QVERIFY(!w_->isWindowModified());
        ClickNode(3);
        TypeValue(QStringLiteral("4"));
        ClickNode(4);
        QVERIFY(w_->isWindowModified());
        seam_->changesAnswer = SaveChangesAnswer::Discard;
        // A refused file empties the window, so the title loses the file name and the modified
        // mark.
        Open(WriteInto(QStringLiteral("bad.sav"), std::string(8, '\0')));
        QCOMPARE(w_->windowTitle(), plain);
        QVERIFY(!w_->isWindowModified());
    }

    void controlCharactersInAPathStayOnOneLine() {
        // A file name that holds a line break followed by a log text.
        const QString path = WriteInto(QStringLiteral("a\nSaved changes to file"),
                                       SaveWith("n", "CABH", FixtureEntries()));
        Open(path);
        QCOMPARE(LogLines(), QStringList{QStringLiteral("Opened file \"%1\"")
                                             .arg(dir_->path() + "/a\\nSaved changes to file")});
        QCOMPARE(w_->windowTitle(),
                 QStringLiteral("a\\nSaved changes to file[*] - Velmoria Saved Game Editor"));
    }

    void linksComeOnlyFromAddressesByThemselves() {
        // A folder named like a web address, so the Opened line holds address-like text that must
        // not become a link.
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("www.example.com")));
        const QString path = WriteInto(QStringLiteral("www.example.com/x.sav"),
                                       SaveWith("n", "CABH", FixtureEntries()));
        Open(path);
        ClickNode(3);
        TypeValue(QStringLiteral("https://a.example/"));
        ClickNode(4);
        // The Opened line has no link, and only the typed address in the Changed line does.
        QCOMPARE(ui_->MemoLog->LinkTexts(),
                 (QList<QStringList>{{}, {QStringLiteral("https://a.example/")}}));
        // Clicking it opens exactly what it shows.
        QTextCursor c(ui_->MemoLog->document()->findBlockByNumber(1));
        c.movePosition(QTextCursor::EndOfBlock);
        // Five characters back from the end of the line falls inside the address.
        c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 5);
        const QPoint at = ui_->MemoLog->cursorRect(c).center();
        QTest::mouseClick(ui_->MemoLog->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(seam_->urls, std::vector<QUrl>{QUrl(QStringLiteral("https://a.example/"))});
    }

    void nulThatEndsTheText_data() { AddBoolRows("saveAnyway", "saved anyway", "not saved"); }
    void nulThatEndsTheText() {
        QFETCH(bool, saveAnyway);
        const std::string text = SaveWith("n", "cabh", FixtureEntries());
        // After the text: a NUL and 7 more bytes, 8 in all.
        const std::string original = text + std::string("\0lost|1\n", 8);
        save_ = WriteInto(QStringLiteral("nul.sav"), original);
        Open(save_);
        const QString ends = QStringLiteral("The text ends at a NUL byte at byte %1: the 8 bytes "
                                            "from there on will not be kept")
                                 .arg(text.size());
        // The log gives the NUL's position, text.size(), and the number of bytes lost; the line is
        // bold.
        QCOMPARE(LogLines().back(), ends);
        QVERIFY(LineIsBold(1));
        seam_->losingBytesAnswer = saveAnyway;
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->confirmCount, 1);
        QCOMPARE(seam_->losingBytesQuestions,
                 QStringList{QStringLiteral("The bytes after byte %1 are not part of the text and "
                                            "will not be kept. Save anyway?")
                                 .arg(text.size())});
        // Yes writes only the text up to the NUL. No writes nothing.
        QVERIFY(ReadFile(save_) == (saveAnyway ? text : original));
        // Once saved the bytes are gone, and nothing asks again.
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        // After the bytes are dropped nothing asks again. After a No they are still there, so the
        // second save asks again.
        QCOMPARE(seam_->losingBytesQuestions.size(), saveAnyway ? 1 : 2);
    }

    void closeReleasesTheSave() {
        OpenFixture();
        w_->close();
        // Closing empties the document, the task names and the tree.
        QCOMPARE(w_->Document().Tree().Count(), std::size_t{0});
        QVERIFY(w_->TaskItemNames().empty());
        QCOMPARE(w_->TreeModel()->rowCount(), 0);
    }
};

QTEST_MAIN(FormMainTest)
#include "FormMainTest.moc"
