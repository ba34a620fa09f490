// The editor window driven as a user would: clicks, typing and focus moves
// on the offscreen platform, dialogs answered by a recording seam.

#include "document/LevelTable.h"
#include "document/SaveDocument.h"
#include "tasks/TaskList.h"
#include "tests/support/Files.h"
#include "tests/support/RecordingSeam.h"
#include "tests/support/SaveBuilder.h"
#include "window/MainFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeView>
#include <memory>

using namespace velmoria;
using namespace velmoria::testing;

namespace {

const char* const kTasksIni =
    "[Rank]\r\nItemName=saved.Global.rank\r\nDescription=[Game] Change the "
    "rank\r\n\r\n[Lives]\r\nItemName=saved.Global.dartLives\r\n"
    "Description=[Game] Change the number of lives\r\n\r\n"
    "[First]\r\nItemName=first.entry\r\nDescription=[Test] The first "
    "entry of all\r\n\r\n[Nothing]\r\nItemName=no.such.entry\r\n"
    "Description=[Test] Nothing\r\n\r\n[Empty]\r\nDescription=[Test] No "
    "item name\r\n";
enum Task { kTaskRank, kTaskLives, kTaskFirst, kTaskNothing, kTaskEmpty };

// Node numbers in document order are noted beside each line.
const std::vector<std::string>& FixtureEntries() {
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

std::string FixtureSave(const std::string& name, const std::string& level,
                        std::string_view lineBreak = "\n") {
    return SaveBytes(Join(Header(name, level), FixtureEntries()), lineBreak);
}

// Writes the file into dir and gives its path.
QString WriteInto(const QTemporaryDir& dir, const QString& name, const std::string& bytes) {
    const QString path = dir.filePath(name);
    if (!WriteFile(path, bytes)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QString Text(const std::string& bytes) {
    return QString::fromLatin1(bytes);
}

} // namespace

class FormMainTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RecordingSeam> seam_;
    std::unique_ptr<TFormMain> w_;
    QString save_;

    // A window with the task file above and the fixture save ready to open.
    void MakeWindow() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        qputenv("VELMORIA_BACKUP_DIR",
                QFile::encodeName(dir_->filePath(QStringLiteral("backups"))));
        WriteInto(*dir_, QStringLiteral("tasks.ini"), kTasksIni);
        save_ = WriteInto(*dir_, QStringLiteral("fixture.sav"), FixtureSave("MySave", "CABH"));
        seam_ = std::make_unique<RecordingSeam>();
        w_ = std::make_unique<TFormMain>(dir_->filePath(QStringLiteral("tasks.ini")), seam_.get());
        w_->show();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    }

    void Open(const QString& path) {
        seam_->openAnswers << path;
        QTest::mouseClick(w_->btnOpen, Qt::LeftButton);
    }
    void OpenFixture() {
        Open(save_);
        QCOMPARE(w_->Document().Tree().Count(), FixtureEntries().size());
    }
    QStringList LogLines() const { return w_->MemoLog->Lines(); }
    // The save went through and the last line names the backup of what it replaced.
    void ExpectSavedOver(const std::string& replaced) {
        const QStringList lines = LogLines();
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines[lines.size() - 2], QStringLiteral("Saved changes to file"));
        QVERIFY2(lines.back().startsWith(dir_->filePath(QStringLiteral("backups/"))),
                 qPrintable(lines.back()));
        QCOMPARE(ReadFile(lines.back()), replaced);
    }

    // Clicks the node's row as the user would.
    void ClickNode(NodeId k) {
        const QModelIndex index = w_->TreeModel()->IndexOf(k);
        if (index.parent().isValid()) {
            w_->tree->expand(index.parent());
        }
        w_->tree->scrollTo(index);
        const QRect r = w_->tree->visualRect(index);
        QVERIFY(r.isValid());
        QTest::mouseClick(w_->tree->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(w_->FocusedNode(), k);
    }
    void TypeValue(const QString& text) {
        QTest::mouseClick(w_->EditData, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), w_->EditData);
        w_->EditData->selectAll();
        TypeInto(w_->EditData, text);
    }
    // Key presses carrying the text, also for characters no key has here.
    static void TypeInto(QWidget* box, const QString& text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    void ChooseTask(int index) {
        w_->comboboxTasks->setCurrentIndex(index);
        emit w_->comboboxTasks->activated(index);
    }
    bool LineIsBold(int line) const {
        const QTextBlock b = w_->MemoLog->document()->findBlockByNumber(line);
        return b.isValid() && b.begin().fragment().charFormat().fontWeight() == QFont::Bold;
    }
    void ExpectResetState() {
        QVERIFY(!w_->comboboxTasks->isEnabled());
        QVERIFY(!w_->ComboBoxLevel->isEnabled());
        QCOMPARE(w_->ComboBoxLevel->currentIndex(), -1);
        QVERIFY(!w_->EditData->isEnabled());
        QVERIFY(!w_->EditFileName->isEnabled());
        QVERIFY(w_->EditFileName->text().isEmpty());
        QCOMPARE(w_->TreeModel()->rowCount(), 0);
        QVERIFY(w_->btnOpen->isEnabled());
        QVERIFY(w_->btnSave->isEnabled());
    }

private slots:
    void init() { MakeWindow(); }
    void cleanup() {
        w_.reset();
        seam_.reset();
        dir_.reset();
    }

    void startUpState() {
        QCOMPARE(w_->windowTitle(), QStringLiteral("Velmoria Saved Game Editor"));
        for (const char* name :
             {"tree", "pnlContainer", "EditData", "EditFileName", "ComboBoxLevel", "comboboxTasks",
              "LabelLevel", "LabelTasks", "btnOpen", "btnSave", "MemoLog"}) {
            QVERIFY2(w_->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
        }
        QCOMPARE(LogLines(), InitialLogLines());
        QCOMPARE(LogLines().size(), 3);
        QVERIFY(LogLines()[1].startsWith(QStringLiteral("By ")));
        ExpectResetState();
        QVERIFY(w_->EditDataLabel->isEnabled());
        QVERIFY(w_->EditFileNameLabel->isEnabled());
        QCOMPARE(w_->ComboBoxLevel->count(), kLevelCount);
        QCOMPARE(w_->ComboBoxLevel->itemText(35), Text(std::string(LevelTitles[35])));
        QCOMPARE(w_->comboboxTasks->count(), 5);
        QCOMPARE(w_->comboboxTasks->itemText(1),
                 QStringLiteral("[Game] Change the number of lives"));
        QCOMPARE(w_->comboboxTasks->itemText(kTaskEmpty), QStringLiteral("[Test] No item name"));
        QCOMPARE(w_->comboboxTasks->currentIndex(), -1);
        QCOMPARE(w_->TaskItemNames().size(), std::size_t{5});
        QCOMPARE(w_->TaskItemNames()[kTaskEmpty], std::string());
        QVERIFY(seam_->errors.empty());
        QVERIFY(seam_->messages.isEmpty());
        QVERIFY(!w_->TerminateRequested());
    }

    void startUpWritesDefaultSettings() {
        const QString ini = dir_->filePath(QStringLiteral("fresh.ini"));
        RecordingSeam seam;
        TFormMain w(ini, &seam);
        QCOMPARE(ReadFile(ini).size(), std::size_t{3049});
        QCOMPARE(w.comboboxTasks->count(), 27);
        QCOMPARE(w.TaskItemNames().size(), std::size_t{27});
        QVERIFY(seam.messages.isEmpty());
        QVERIFY(!w.TerminateRequested());
    }

    void startUpCannotCreateSettings() {
        const QString ini = dir_->filePath(QStringLiteral("no/such/folder/tasks.ini"));
        RecordingSeam seam;
        TFormMain w(ini, &seam);
        QCOMPARE(seam.messages, QStringList{Text(std::string(kIniCreateFailedMessage))});
        QVERIFY(seam.errors.empty());
        QVERIFY(w.TerminateRequested());
        QCOMPARE(w.comboboxTasks->count(), 0);
        QCOMPARE(w.MemoLog->Lines(), InitialLogLines());
    }

    void unreadableSettingsReported() {
        // A folder where the settings file should be exists but cannot be read.
        const QString ini = dir_->filePath(QStringLiteral("folder.ini"));
        QVERIFY(QDir().mkdir(ini));
        RecordingSeam seam;
        TFormMain w(ini, &seam);
        QCOMPARE(seam.errors.size(), std::size_t{1});
        QCOMPARE(seam.errors[0].first, ApplicationTitle());
        QVERIFY2(seam.errors[0].second.contains(QStringLiteral("file \"%1\". ").arg(ini)),
                 qPrintable(seam.errors[0].second));
        QVERIFY(seam.errors[0].second.endsWith(QLatin1Char('.')));
        QCOMPARE(w.comboboxTasks->count(), 0);
        QVERIFY(!w.TerminateRequested());
    }

    void openSuccess() {
        OpenFixture();
        QCOMPARE(seam_->openDirs.size(), 1);
        QCOMPARE(LogLines(), QStringList{QStringLiteral("Opened file \"%1\"").arg(save_)});
        QVERIFY(!LineIsBold(0));

        // Tree shape: four top-level rows, two tables of two children each.
        EntryTreeModel* m = w_->TreeModel();
        QCOMPARE(m->rowCount(), 4);
        QStringList top;
        for (int r = 0; r < 4; ++r) {
            top << m->index(r, 0).data().toString();
        }
        QCOMPARE(top, (QStringList{"first.entry", "movie|intro", "saved.Global", "saved.Other"}));
        QCOMPARE(m->rowCount(m->index(0, 0)), 0);
        QCOMPARE(m->rowCount(m->index(2, 0)), 2);
        QCOMPARE(m->index(1, 0, m->index(2, 0)).data().toString(),
                 QStringLiteral("saved.Global.dartLives"));
        QCOMPARE(m->index(1, 0, m->index(3, 0)).data().toString(), QStringLiteral("other.b"));
        QVERIFY(!w_->tree->isExpanded(m->index(2, 0)));
        QVERIFY(!w_->tree->currentIndex().isValid());

        QCOMPARE(w_->ComboBoxLevel->currentIndex(), 35);
        QCOMPARE(w_->EditFileName->text(), QStringLiteral("MySave"));
        QVERIFY(w_->comboboxTasks->isEnabled());
        QVERIFY(w_->ComboBoxLevel->isEnabled());
        QVERIFY(w_->EditFileName->isEnabled());
        QVERIFY(!w_->EditData->isEnabled());
        QCOMPARE(w_->comboboxTasks->currentIndex(), -1);
    }

    void openUnknownLevelOpensWithoutLevel() {
        const QString path = WriteInto(*dir_, QStringLiteral("odd.sav"), FixtureSave("n", " CABH"));
        Open(path);
        QCOMPARE(w_->TreeModel()->rowCount(), 4);
        QCOMPARE(w_->ComboBoxLevel->currentIndex(), -1);
        QVERIFY(w_->ComboBoxLevel->isEnabled());
    }

    void openRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("eight zero bytes") << QByteArray(8, '\0');
        QTest::newRow("shorter than the prefix") << QByteArray(5, '\0');
        QByteArray second(8, '\0');
        second[4] = 1;
        QTest::newRow("second word not zero") << second + "a\nb\nc\nd\ne\nf\ng\nh\n";
        QTest::newRow("six lines") << QByteArray(8, '\0') + "a\nb\nc\nd\ne\nf\n";
    }
    void openRefused() {
        QFETCH(QByteArray, bytes);
        OpenFixture(); // a refused file also empties what was open
        const QString path = WriteInto(*dir_, QStringLiteral("bad.sav"), bytes.toStdString());
        Open(path);
        QCOMPARE(LogLines(), (QStringList{QStringLiteral("Opened file \"%1\"").arg(path),
                                          QStringLiteral("Not a valid Velmoria saved game file")}));
        QVERIFY(!LineIsBold(0));
        QVERIFY(LineIsBold(1));
        ExpectResetState();
        QVERIFY(seam_->errors.empty());

        // Save is then refused for want of a level, and writes nothing.
        QTest::mouseClick(w_->btnSave, Qt::LeftButton);
        QCOMPARE(LogLines().back(),
                 QStringLiteral("No level selected - please choose a level first."));
        QCOMPARE(seam_->confirmCount, 0);
        QCOMPARE(ReadFile(path), bytes.toStdString());
    }

    void twoFailedOpensKeepOnlyTheSecond() {
        const QString a = WriteInto(*dir_, QStringLiteral("a.sav"), Prefix());
        const QString b = WriteInto(*dir_, QStringLiteral("b.sav"), std::string(3, 'x'));
        Open(a);
        Open(b);
        QCOMPARE(LogLines(), (QStringList{QStringLiteral("Opened file \"%1\"").arg(b),
                                          QStringLiteral("Not a valid Velmoria saved game file")}));
    }

    void openMissingFile() {
        OpenFixture();
        const QString missing = dir_->filePath(QStringLiteral("gone.sav"));
        Open(missing);
        QCOMPARE(seam_->errors.size(), std::size_t{1});
        QCOMPARE(seam_->errors[0].first, ApplicationTitle());
        const QString text = seam_->errors[0].second;
        QVERIFY2(text.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)),
                 qPrintable(text));
        QVERIFY(text.endsWith(QLatin1Char('.')));
        QVERIFY(!text.endsWith(QStringLiteral("..")));
        QVERIFY(LogLines().isEmpty()); // cleared, and nothing opened
        ExpectResetState();
        QCOMPARE(w_->OpenPath(), missing);
    }

    void cancelledOpenKeepsTheSave() {
        OpenFixture();
        ClickNode(3);
        const QStringList log = LogLines();
        seam_->openAnswers.clear();
        QTest::mouseClick(w_->btnOpen, Qt::LeftButton);
        QCOMPARE(seam_->openDirs.size(), 2);
        QCOMPARE(LogLines(), log);
        QCOMPARE(w_->TreeModel()->rowCount(), 4);
        QCOMPARE(w_->FocusedNode(), NodeId{3});
        QVERIFY(w_->EditFileName->isEnabled());
    }

    void openDialogStartsInHomeFolderHere() {
        QTest::mouseClick(w_->btnOpen, Qt::LeftButton);
        QCOMPARE(seam_->openDirs, QStringList{QDir::homePath()});
    }

    void selectingShowsValueOrNoValue_data() {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("valued top-level entry") << 0 << "7" << true;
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
        QCOMPARE(w_->EditData->text(), shown);
        QCOMPARE(w_->EditData->isEnabled(), enabled);
        QVERIFY(w_->EditDataLabel->isEnabled());
        QCOMPARE(LogLines().size(), 1);
    }

    void valueCommittedWhenClickingAnotherNode() {
        OpenFixture();
        ClickNode(3);
        TypeValue(QStringLiteral(" 5 "));
        ClickNode(4); // the click moves the focus first: the edit goes to node 3
        QCOMPARE(LogLines().back(), QStringLiteral("Changed: saved.Global.rank from: 3 to:  5 "));
        QCOMPARE(w_->Document().Tree().Value(3), std::string_view("5"));
        QCOMPARE(w_->Document().Tree().Value(4), std::string_view("5"));
        QCOMPARE(w_->EditData->text(), QStringLiteral("5"));
        ClickNode(3);
        QCOMPARE(w_->EditData->text(), QStringLiteral("5"));
    }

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
        w_->tree->setFocus(Qt::TabFocusReason);
        QCOMPARE(LogLines().size(), 1);
        QCOMPARE(w_->Document().Tree().IsEdited(3), false);
    }

    void emptiedTopLevelValueShowsNoValueNextTime() {
        OpenFixture();
        ClickNode(0);
        TypeValue(QString());
        QTest::keyClick(w_->EditData, Qt::Key_Backspace);
        ClickNode(4);
        QCOMPARE(LogLines().back(), QStringLiteral("Changed: first.entry from: 7 to: "));
        ClickNode(0);
        QCOMPARE(w_->EditData->text(), QStringLiteral("<No Value>"));
        QVERIFY(!w_->EditData->isEnabled());
        QCOMPARE(w_->TreeModel()->IndexOf(0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 w_->TreeModel()->IndexOf(1).data(Qt::DecorationRole).value<QIcon>().cacheKey());
    }

    void enterDoesNotCommit() {
        OpenFixture();
        ClickNode(3);
        TypeValue(QStringLiteral("8"));
        QTest::keyClick(w_->EditData, Qt::Key_Return);
        QCOMPARE(w_->Document().Tree().Value(3), std::string_view("3"));
        QCOMPARE(LogLines().size(), 1);
    }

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
        w_->EditData->insert(QStringLiteral("\u0081")); // pasted: no key types it
        TypeInto(w_->EditData, QStringLiteral("\u00FF"));
        QTest::mouseClick(w_->btnSave, Qt::LeftButton);
        ExpectSavedOver(before);
        const std::string bytes = ReadFile(save_);
        QVERIFY(bytes.find("saved.Global.rank|\x80\x81\xFF\n") != std::string::npos);
        QCOMPARE(LogLines()[1],
                 QStringLiteral("Changed: saved.Global.rank from: 3 to: \u20AC\u0081\u00FF"));
    }

    void saveNameTrimmedOnLeaving() {
        OpenFixture();
        QTest::mouseClick(w_->EditFileName, Qt::LeftButton);
        w_->EditFileName->selectAll();
        TypeInto(w_->EditFileName, QStringLiteral("   New name \u00A0 "));
        w_->tree->setFocus(Qt::MouseFocusReason);
        // Bytes 0 to 32 go; the no-break space (160) is kept.
        QCOMPARE(w_->EditFileName->text(), QStringLiteral("New name \u00A0"));
        QCOMPARE(LogLines().size(), 1);
    }

    void saveNameWithoutByteIsRefused() {
        OpenFixture();
        QTest::mouseClick(w_->EditFileName, Qt::LeftButton);
        TypeInto(w_->EditFileName, QStringLiteral(" \u0416"));
        w_->tree->setFocus(Qt::MouseFocusReason);
        QCOMPARE(LogLines().back(),
                 QStringLiteral("File name not changed: the character "
                                "\"\u0416\" (U+0416) cannot be stored in a save"));
        QCOMPARE(w_->EditFileName->text(), QStringLiteral("MySave"));
        QTest::mouseClick(w_->btnSave, Qt::LeftButton);
        QVERIFY(ReadFile(save_).find(Prefix() + "MySave\n") == 0);
    }

    void levelChangeLogged() {
        OpenFixture();
        w_->ComboBoxLevel->setFocus();
        QTest::keyClick(w_->ComboBoxLevel, Qt::Key_Down);
        QCOMPARE(w_->ComboBoxLevel->currentIndex(), 36);
        QCOMPARE(LogLines().back(),
                 QStringLiteral("Level changed to: ") + Text(std::string(LevelTitles[36])));
        QCOMPARE(LogLines().size(), 2);
    }

    void saveWithoutLevelRefused() {
        const QString path =
            WriteInto(*dir_, QStringLiteral("nolevel.sav"), FixtureSave("n", "NOWHERE"));
        const std::string before = ReadFile(path);
        Open(path);
        QTest::mouseClick(w_->btnSave, Qt::LeftButton);
        QCOMPARE(LogLines().back(),
                 QStringLiteral("No level selected - please choose a level first."));
        QVERIFY(LineIsBold(LogLines().size() - 1));
        QCOMPARE(seam_->confirmCount, 0);
        QCOMPARE(ReadFile(path), before);

        // Once a level is chosen the save goes through.
        w_->ComboBoxLevel->setCurrentIndex(3);
        emit w_->ComboBoxLevel->activated(3);
        QTest::mouseClick(w_->btnSave, Qt::LeftButton);
        ExpectSavedOver(before);
        QVERIFY(ReadFile(path).find("\nbves\n") != std::string::npos);
    }

    void saveAnsweredNo() {
        OpenFixture();
        const std::string before = ReadFile(save_);
        ClickNode(3);
        TypeValue(QStringLiteral("9"));
        seam_->confirmAnswer = false;
        QTest::mouseClick(w_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->confirmCount, 1);
        // The pending edit was committed, but nothing was written.
        QCOMPARE(LogLines().back(), QStringLiteral("Changed: saved.Global.rank from: 3 to: 9"));
        QCOMPARE(ReadFile(save_), before);
    }

    void saveWritesWhatTheCoreComposes() {
        // CR LF breaks come back as LF, an edit and a level change go in.
        save_ =
            WriteInto(*dir_, QStringLiteral("crlf.sav"), FixtureSave("  Spaced  ", "cabh", "\r\n"));
        Open(save_);
        ClickNode(4);
        TypeValue(QStringLiteral(" 99"));
        w_->ComboBoxLevel->setFocus();
        QTest::keyClick(w_->ComboBoxLevel, Qt::Key_Up);
        QTest::mouseClick(w_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->confirmCount, 1);
        QVERIFY(seam_->errors.empty());
        ExpectSavedOver(FixtureSave("  Spaced  ", "cabh", "\r\n"));

        SaveDocument expected;
        QCOMPARE(expected.OpenBytes(FixtureSave("  Spaced  ", "cabh", "\r\n")),
                 OpenResult::Accepted);
        QVERIFY(expected.CommitValue(4, " 99").has_value());
        expected.SetLevelIndex(34);
        const std::string written = ReadFile(save_);
        QCOMPARE(written, expected.ComposeAll());
        // The name was not left, so it is written as it stands.
        QVERIFY(written.find(Prefix() + "  Spaced  \nwwma\n") == 0);

        // Saving again without changes writes the same bytes.
        QTest::mouseClick(w_->btnSave, Qt::LeftButton);
        QCOMPARE(ReadFile(save_), written);
    }

    void failedSaveReportedNotLogged() {
        QTemporaryDir other;
        const QString path = WriteInto(other, QStringLiteral("x.sav"), FixtureSave("n", "CABH"));
        Open(path);
        QVERIFY(QDir(other.path()).removeRecursively());
        // The file is gone; told so, the user chooses to write it anyway.
        seam_->overwriteAnswer = true;
        QTest::mouseClick(w_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->overwriteQuestions.size(), 1);
        QCOMPARE(seam_->errors.size(), std::size_t{1});
        QCOMPARE(seam_->errors[0].first, ApplicationTitle());
        QVERIFY2(seam_->errors[0].second.startsWith(
                     QStringLiteral("Cannot create file \"%1\". ").arg(path)),
                 qPrintable(seam_->errors[0].second));
        QVERIFY(!LogLines().contains(QStringLiteral("Saved changes to file")));
        // The window carries on.
        QVERIFY(w_->ComboBoxLevel->isEnabled());
        QCOMPARE(w_->TreeModel()->rowCount(), 4);
    }

    void failedSaveWhenTheFileBecameAFolder() {
        OpenFixture();
        // A folder in the file's place cannot be replaced by the new file.
        QVERIFY(QFile::remove(save_));
        QVERIFY(QDir().mkdir(save_));
        seam_->overwriteAnswer = true;
        QTest::mouseClick(w_->btnSave, Qt::LeftButton);
        QCOMPARE(seam_->overwriteQuestions.size(), 1);
        QCOMPARE(seam_->errors.size(), std::size_t{1});
        QVERIFY(QFileInfo(save_).isDir());
        QVERIFY(!LogLines().contains(QStringLiteral("Saved changes to file")));
    }

    void taskIntoCollapsedTable() {
        OpenFixture();
        const QModelIndex table = w_->TreeModel()->IndexOf(2);
        QVERIFY(!w_->tree->isExpanded(table));
        ChooseTask(kTaskLives);
        QVERIFY(w_->tree->isExpanded(table));
        QCOMPARE(w_->FocusedNode(), NodeId{4});
        QCOMPARE(w_->tree->selectionModel()->selectedRows(),
                 QModelIndexList{w_->TreeModel()->IndexOf(4)});
        QCOMPARE(w_->EditData->text(), QStringLiteral("5"));
        QVERIFY(w_->EditData->isEnabled());
        QCOMPARE(w_->comboboxTasks->currentIndex(), int(kTaskLives));
        QCOMPARE(w_->TaskNode(), NodeId{4});
        QCOMPARE(LogLines().size(), 1);
    }

    void taskFindsTheFirstNode() {
        OpenFixture();
        ChooseTask(kTaskFirst);
        QCOMPARE(w_->FocusedNode(), NodeId{0});
        QCOMPARE(w_->EditData->text(), QStringLiteral("7"));
        QCOMPARE(w_->comboboxTasks->currentIndex(), int(kTaskFirst));
    }

    void taskWithoutMatchChangesNothing_data() {
        QTest::addColumn<int>("task");
        QTest::newRow("no such entry") << int(kTaskNothing);
        QTest::newRow("empty item name") << int(kTaskEmpty);
    }
    void taskWithoutMatchChangesNothing() {
        QFETCH(int, task);
        OpenFixture();
        ClickNode(6);
        ChooseTask(task);
        QCOMPARE(w_->FocusedNode(), NodeId{6});
        QCOMPARE(w_->EditData->text(), QStringLiteral("1"));
        QCOMPARE(w_->TaskNode(), kNoNode);
        QCOMPARE(LogLines().size(), 1);
    }

    void taskBeforeOpenDoesNothing() {
        ChooseTask(kTaskRank);
        QVERIFY(!w_->tree->currentIndex().isValid());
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
    void taskClearedWhenMovingToAnotherEntry() {
        QFETCH(int, other);
        OpenFixture();
        ChooseTask(kTaskLives);
        QCOMPARE(w_->comboboxTasks->currentIndex(), int(kTaskLives));
        ClickNode(static_cast<NodeId>(other));
        QCOMPARE(w_->comboboxTasks->currentIndex(), -1);
        QCOMPARE(w_->TaskNode(), kNoNode);
    }

    void taskKeptWhileItsEntryStaysFocused() {
        OpenFixture();
        ChooseTask(kTaskLives);
        ClickNode(4);
        QCOMPARE(w_->comboboxTasks->currentIndex(), int(kTaskLives));
        TypeValue(QStringLiteral("6"));
        ClickNode(4);
        QCOMPARE(w_->comboboxTasks->currentIndex(), int(kTaskLives));
        QCOMPARE(w_->Document().Tree().Value(4), std::string_view("6"));
    }

    void dropDownWidensToWidestItem() {
        // A long description gets room; short ones keep the box's width.
        w_->comboboxTasks->addItem(QString(80, QLatin1Char('W')));
        w_->comboboxTasksDropDown();
        const int widest = w_->fontMetrics().horizontalAdvance(QString(80, QLatin1Char('W')));
        QVERIFY(w_->comboboxTasks->view()->minimumWidth() >= widest);
        w_->comboboxTasks->clear();
        w_->comboboxTasks->addItem(QStringLiteral("x"));
        w_->comboboxTasksDropDown();
        QCOMPARE(w_->comboboxTasks->view()->minimumWidth(), w_->comboboxTasks->width());
        w_->ComboBoxLevelDropDown();
        QVERIFY(w_->ComboBoxLevel->view()->minimumWidth() >= w_->ComboBoxLevel->width());
    }

    void logLinkClicks_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened"); // empty: nothing may open
        QTest::newRow("https") << "https://a.example/x?y=1"
                               << "https://a.example/x?y=1";
        QTest::newRow("http") << "http://a.example/"
                              << "http://a.example/";
        QTest::newRow("upper-case scheme") << "HTTPS://a.example/"
                                           << "https://a.example/";
        QTest::newRow("www as https") << "www.a.example/p"
                                      << "https://www.a.example/p";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("ftp") << "ftp://a.example/"
                             << "";
        QTest::newRow("mailto") << "mailto:x@a.example"
                                << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("no host") << "http:///x"
                                 << "";
        QTest::newRow("a path") << "/home/x/http.sav"
                                << "";
    }
    void logLinkClicks() {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        w_->MemoLogURLClick(link);
        if (opened.isEmpty()) {
            QVERIFY(seam_->urls.empty());
        } else {
            QCOMPARE(seam_->urls.size(), std::size_t{1});
            QCOMPARE(seam_->urls[0], QUrl(opened));
        }
    }

    void clickOnLogAddress_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
    }
    void clickOnLogAddress() {
        QFETCH(Qt::MouseButton, button);
        const QString address = InitialLogLines()[2];
        QTextCursor c(w_->MemoLog->document()->findBlockByNumber(2));
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
        const QPoint at = w_->MemoLog->cursorRect(c).center();
        QCOMPARE(w_->MemoLog->anchorAt(at), address);
        QTest::mouseClick(w_->MemoLog->viewport(), button, {}, at);
        QCOMPARE(seam_->urls.size(), std::size_t{1});
        QCOMPARE(seam_->urls[0], QUrl(address));
        // Pressing on the link and releasing elsewhere is no click.
        QTest::mousePress(w_->MemoLog->viewport(), button, {}, at);
        QTest::mouseRelease(w_->MemoLog->viewport(), button, {}, QPoint(1, 1));
        QCOMPARE(seam_->urls.size(), std::size_t{1});
    }

    void resizingKeepsTheLayout() {
        w_->resize(700, 650);
        QTest::qWait(0);
        QCOMPARE(w_->size(), QSize(700, 650));
        QCOMPARE(w_->MemoLog->geometry(), QRect(0, 650 - 65, 700, 65));
        QCOMPARE(w_->pnlContainer->geometry(), QRect(0, 650 - 65 - 184, 700, 184));
        QCOMPARE(w_->tree->geometry(), QRect(0, 0, 700, 650 - 65 - 184));
        // Buttons keep their distance to the right edge; boxes widen.
        QCOMPARE(700 - w_->btnSave->geometry().right() - 1, 11);
        QCOMPARE(700 - w_->btnOpen->geometry().right() - 1, 107);
        QCOMPARE(w_->EditData->width(), 433 + 249);
        QCOMPARE(w_->EditFileName->width(), 433 + 249);
        QCOMPARE(w_->ComboBoxLevel->width(), 433 + 249);
        QCOMPARE(w_->comboboxTasks->width(), 241 + 249);
        QCOMPARE(w_->EditData->pos(), QPoint(7, 20));
    }

    void minimumIsTheDesignSize() {
        QCOMPARE(w_->minimumSize(), QSize(451, 472));
        w_->resize(200, 100);
        QCOMPARE(w_->size(), QSize(451, 472));
        QCOMPARE(w_->tree->geometry(), QRect(0, 0, 451, 223));
        QCOMPARE(w_->pnlContainer->geometry(), QRect(0, 223, 451, 184));
        QCOMPARE(w_->MemoLog->geometry(), QRect(0, 407, 451, 65));
        QCOMPARE(w_->btnOpen->geometry(), QRect(254, 133, 90, 45));
        QCOMPARE(w_->comboboxTasks->geometry(), QRect(7, 148, 241, 22));
    }

    void tabOrder() {
        OpenFixture();
        ClickNode(3); // the value box is enabled only for an entry with a value
        w_->EditFileName->setFocus(Qt::TabFocusReason);
        QList<QWidget*> order{QApplication::focusWidget()};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        QCOMPARE(order, (QList<QWidget*>{w_->EditFileName, w_->EditData, w_->comboboxTasks,
                                         w_->ComboBoxLevel}));
        QCOMPARE(w_->btnOpen->focusPolicy(), Qt::NoFocus);
    }

    void tabbingAwayCommits() {
        OpenFixture();
        ClickNode(6);
        TypeValue(QStringLiteral("12"));
        QTest::keyClick(w_->EditData, Qt::Key_Tab);
        QCOMPARE(LogLines().back(), QStringLiteral("Changed: other.a from: 1 to: 12"));
    }

    void logEndsInEmptyLineAndFollowsNewLines() {
        OpenFixture();
        for (int i = 0; i < 40; ++i) {
            ClickNode(static_cast<NodeId>(3 + i % 2));
            TypeValue(QString::number(100 + i));
            w_->tree->setFocus(Qt::MouseFocusReason);
        }
        QCOMPARE(LogLines().size(), 41);
        QTextDocument* doc = w_->MemoLog->document();
        QVERIFY(doc->lastBlock().text().isEmpty());
        QCOMPARE(w_->MemoLog->textCursor().position(), doc->characterCount() - 1);
        QScrollBar* bar = w_->MemoLog->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void closeReleasesTheSave() {
        OpenFixture();
        w_->close();
        QCOMPARE(w_->Document().Tree().Count(), std::size_t{0});
        QVERIFY(w_->TaskItemNames().empty());
        QCOMPARE(w_->TreeModel()->rowCount(), 0);
    }
};

QTEST_MAIN(FormMainTest)
#include "FormMainTest.moc"
