// The window as a desktop program: a file from the command line, dropped
// files, the keyboard shortcuts, where the Open dialog starts, and the
// question's Escape key. Controls are reached by their object names.

#include "app/EditorCommandLine.h"
#include "app/EditorStart.h"
#include "session/OpenFolder.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/WindowFixture.h"
#include "window/ActivityLog.h"
#include "window/PathBridge.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <memory>

using namespace velmoria;
using namespace velmoria::testing;

namespace {

// Three top-level entries and a table of two.
const std::vector<std::string> kEntries = {"first.entry|7", "movie|intro", "Table|saved.Global",
                                           "saved.Global.rank|3", "saved.Global.dartLives|5"};

// Builds a whole save file's bytes from a header made of the name and level, followed by the entry
// lines; init uses it for both fixture saves and openDialogStartsInTheLastFolder for a third.
std::string Save(const std::string& name, const std::string& level,
                 const std::vector<std::string>& entries) {
    return SaveBytes(Join(Header(name, level), entries));
}

// What a user can see of the window after opening a file.
struct Seen {
    // The activity log's lines, oldest first as ActivityLog::Lines returns them.
    QStringList log;
    QString saveName;
    int level = -2;
    int topLevelRows = -1;
    bool levelEnabled = false;
    bool tasksEnabled = false;
    bool nameEnabled = false;
    // The defaulted comparison checks every field, which lets QCOMPARE and QTRY_COMPARE compare
    // two windows in a single check.
    bool operator==(const Seen&) const = default;
};

// Each control is looked up by object name and the result is used directly, so renaming a control
// in the window breaks every test that calls this.
Seen SeenIn(TFormMain& w) {
    Seen s;
    s.log = w.findChild<ActivityLog*>(QStringLiteral("MemoLog"))->Lines();
    auto* name = w.findChild<QLineEdit*>(QStringLiteral("EditFileName"));
    auto* level = w.findChild<QComboBox*>(QStringLiteral("ComboBoxLevel"));
    s.saveName = name->text();
    s.nameEnabled = name->isEnabled();
    s.level = level->currentIndex();
    s.levelEnabled = level->isEnabled();
    s.tasksEnabled = w.findChild<QComboBox*>(QStringLiteral("comboboxTasks"))->isEnabled();
    // The root's row count covers only the top-level rows, so table children are not counted; for
    // kEntries that is first.entry, movie and Table, giving 3.
    s.topLevelRows = w.findChild<QTreeView*>(QStringLiteral("tree"))->model()->rowCount();
    return s;
}

// QTest::toString hands back a new[] buffer that QTest frees after printing a failed comparison.
// The three enabled flags are compared but are not printed here.
char* Describe(const Seen& s) {
    return QTest::toString(QStringLiteral("log=[%1] name=%2 level=%3 rows=%4")
                               .arg(s.log.join(QStringLiteral(" | ")), s.saveName)
                               .arg(s.level)
                               .arg(s.topLevelRows));
}

} // namespace

namespace QTest {
// With this specialisation, a failing QCOMPARE on two Seen values prints both of them instead of a
// bare mismatch.
template <> char* toString(const Seen& s) {
    return Describe(s);
}
} // namespace QTest

class DesktopTest : public QObject, protected WindowFixture {
    Q_OBJECT

private:
    QString ini_;
    QString save_;
    QString other_;

    // seam is declared before w, so it is destroyed after it; w is given the raw pointer from
    // seam.get() and must not outlive it.
    struct Window {
        std::unique_ptr<RecordingSeam> seam = std::make_unique<RecordingSeam>();
        std::unique_ptr<TFormMain> w;
    };
    // Pass show as false when StartEditor is expected to show the window itself. A window that
    // never becomes active only logs a warning and does not fail the test.
    Window Make(bool show = true) {
        Window win;
        win.w = std::make_unique<TFormMain>(ini_, win.seam.get());
        if (show) {
            win.w->show();
            if (!QTest::qWaitForWindowActive(win.w.get())) {
                qWarning("window not active");
            }
        }
        return win;
    }
    // The answer is queued before the click, because the click is when the window asks the seam
    // for a file; the seam then records the starting folder in openDirs.
    void OpenByDialog(Window& win, const QString& path) {
        win.seam->openAnswers << path;
        QTest::mouseClick(Control<QToolButton>(*win.w, "btnOpen"), Qt::LeftButton);
    }
    // Sends a drag-enter and then a drop synchronously, so their effects are visible when this
    // returns. If the enter is expected to be refused, no drop follows, just as Qt delivers no
    // drop after a refused enter.
    static void Drop(QWidget* target, const QList<QUrl>& urls, bool expectAccepted) {
        QMimeData data;
        data.setUrls(urls);
        // File managers also offer the paths as text.
        QStringList text;
        for (const QUrl& u : urls) {
            text << u.toString();
        }
        data.setText(text.join(QLatin1Char('\n')));
        // The centre is in the target's own coordinates, which is what the drag and drop events
        // expect.
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QCOMPARE(enter.isAccepted(), expectAccepted);
        if (!expectAccepted) {
            return;
        }
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
    }
    QStringList Log(TFormMain& w) { return Control<ActivityLog>(w, "MemoLog")->Lines(); }

private slots:
    // Runs before every test function and every data row, building a fresh folder: tasks.ini with
    // CRLF lines, which every window is given, then saves/one.sav, and two.sav in the folder
    // itself.
    void init() {
        QVERIFY(MakeFolder());
        ini_ = WriteInto(QStringLiteral("tasks.ini"), "[A]\r\nItemName=x\r\nDescription=a\r\n");
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("saves")));
        save_ = WriteInto(QStringLiteral("saves/one.sav"), Save("First", "CABH", kEntries));
        other_ = WriteInto(QStringLiteral("two.sav"), Save("Second", "??", {"a|1"}));
    }
    void cleanup() { DropWindow(); }

    // The three rows are a real save, a file that exists but is not a save, and a path that does
    // not exist.
    void commandLineFileOpensLikeTheDialog_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("save") << QStringLiteral("saves/one.sav");
        QTest::newRow("refused") << QStringLiteral("tasks.ini");
        QTest::newRow("missing") << QStringLiteral("saves/none.sav");
    }
    // The relative name is resolved against the test folder. QTRY_COMPARE keeps polling because
    // the opening started by StartEditor may only finish once the event loop has run.
    void commandLineFileOpensLikeTheDialog() {
        QFETCH(QString, name);
        Window byDialog = Make();
        OpenByDialog(byDialog, dir_->filePath(name));

        Window byArgument = Make(false);
        const EditorCommandLine cmd = ParseEditorCommandLine({name}, dir_->path());
        QCOMPARE(cmd.action, EditorCommandLine::Action::Run);
        StartEditor(*byArgument.w, cmd);
        QVERIFY(QTest::qWaitForWindowExposed(byArgument.w.get()));
        QTRY_COMPARE(SeenIn(*byArgument.w), SeenIn(*byDialog.w));
        QCOMPARE(byArgument.seam->errors, byDialog.seam->errors);
        // Opening from the command line must never ask the Open dialog for a starting folder.
        QCOMPARE(byArgument.seam->openDirs, QStringList());
        // Errors should appear only for the missing file: for "saves/none.sav" the right side is
        // false, so the errors must not be empty; the refused tasks.ini reports no error through
        // the seam.
        QVERIFY(byDialog.seam->errors.empty() == (name != QStringLiteral("saves/none.sav")));
    }

    void noArgumentStartsAsBefore() {
        Window started = Make(false);
        StartEditor(*started.w, ParseEditorCommandLine({}, dir_->path()));
        QVERIFY(QTest::qWaitForWindowExposed(started.w.get()));
        // Gives any queued start-up work time to run before the window is compared with one that
        // was never started from a command line.
        QTest::qWait(50);
        Window plain = Make();
        QCOMPARE(SeenIn(*started.w), SeenIn(*plain.w));
        QCOMPARE(Log(*started.w), InitialLogLines());
    }

    void droppedFileOpens() {
        Window win = Make();
        auto* tree = Control<QTreeView>(*win.w, "tree");
        // Item views take drag events on their viewport, not on the view widget itself.
        Drop(tree->viewport(), {QUrl::fromLocalFile(save_)}, true);
        Window byDialog = Make();
        OpenByDialog(byDialog, save_);
        QCOMPARE(SeenIn(*win.w), SeenIn(*byDialog.w));
    }

    void fileDroppedOnABoxOpensInsteadOfBeingTyped() {
        Window win = Make();
        OpenByDialog(win, save_);
        auto* name = Control<QLineEdit>(*win.w, "EditFileName");
        QVERIFY(name->isEnabled());
        // A line edit would normally insert dropped text. Here the window must open two.sav
        // instead, whose save name "Second" replaces "First".
        Drop(name, {QUrl::fromLocalFile(other_)}, true);
        QCOMPARE(name->text(), QStringLiteral("Second"));
        // The log shows the path with native separators.
        QCOMPARE(Log(*win.w).front(),
                 QStringLiteral("Opened file \"%1\"").arg(QDir::toNativeSeparators(other_)));
    }

    void severalDroppedFilesOpenTheFirst() {
        Window win = Make();
        // Four URLs are dropped: a web URL, then three local files. The web URL is not counted, so
        // the first file opened is two.sav, and the summary reads 3 files, 1 opened and 2 ignored.
        Drop(win.w.get(),
             {QUrl(QStringLiteral("https://example.org/x")), QUrl::fromLocalFile(other_),
              QUrl::fromLocalFile(save_), QUrl::fromLocalFile(ini_)},
             true);
        const QStringList log = Log(*win.w);
        QCOMPARE(log.front(),
                 QStringLiteral("Opened file \"%1\"").arg(QDir::toNativeSeparators(other_)));
        QCOMPARE(log.back(),
                 QStringLiteral("Dropped 3 files: opened only the first, ignored the other 2"));
        QCOMPARE(Control<QLineEdit>(*win.w, "EditFileName")->text(), QStringLiteral("Second"));
    }

    void dropWithoutAFileIsRefused() {
        Window win = Make();
        OpenByDialog(win, save_);
        const Seen before = SeenIn(*win.w);
        // Even a URL ending in .sav is refused at drag-enter when it is not a local file, and the
        // window must not change.
        Drop(win.w.get(), {QUrl(QStringLiteral("https://example.org/save.sav"))}, false);
        QCOMPARE(SeenIn(*win.w), before);
    }

    void shortcutsRunOpenAndSave() {
        Window win = Make();
        auto* open = Control<QToolButton>(*win.w, "btnOpen");
        auto* save = Control<QToolButton>(*win.w, "btnSave");
        QVERIFY(open->toolTip().contains(QStringLiteral("Ctrl+O")));
        QVERIFY(save->toolTip().contains(QStringLiteral("Ctrl+S")));

        win.seam->openAnswers << save_;
        QTest::keyClick(win.w.get(), Qt::Key_O, Qt::ControlModifier);
        // One recorded start folder shows that Ctrl+O opened the dialog exactly once.
        QCOMPARE(win.seam->openDirs.size(), 1);
        QCOMPARE(Control<QLineEdit>(*win.w, "EditFileName")->text(), QStringLiteral("First"));

        // Ctrl+S from inside the value box commits the typed value first.
        auto* tree = Control<QTreeView>(*win.w, "tree");
        // Row 0 is first.entry, whose value 7 is then replaced by 42.
        tree->setCurrentIndex(tree->model()->index(0, 0));
        auto* value = Control<QLineEdit>(*win.w, "EditData");
        QVERIFY(value->isEnabled());
        value->setFocus(Qt::TabFocusReason);
        value->selectAll();
        QTest::keyClicks(value, QStringLiteral("42"));
        QTest::keyClick(value, Qt::Key_S, Qt::ControlModifier);
        // A single save confirmation, together with 42 in the file, shows that Ctrl+S saved with
        // the typed value already committed.
        QCOMPARE(win.seam->confirmCount, 1);
        QVERIFY(ReadFile(save_).find("first.entry|42\n") != std::string::npos);
        // The buttons still take no focus, so the tab order is unchanged.
        QCOMPARE(open->focusPolicy(), Qt::NoFocus);
        QCOMPARE(save->focusPolicy(), Qt::NoFocus);
    }

    // The remembered folder is in the file Qt's settings read and write:
    // either window, or an older editor, finds what the other kept.
    void rememberedFolderIsReadBackByQSettingsAndTheStore_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QStringLiteral("saves");
        QTest::newRow("comma and equals") << QStringLiteral("a,b=c;d");
        QTest::newRow("blanks at the ends") << QStringLiteral(" lead and trail ");
        QTest::newRow("quote and backslash") << QStringLiteral("say \"hi\" \\ there");
        QTest::newRow("at sign") << QStringLiteral("@home");
        QTest::newRow("beyond ASCII") << QStringLiteral("caf\u00e9 \u0416");
        // \x01 then a digit: the escape must end before the digit.
        QTest::newRow("control characters")
            << QStringLiteral("tab\there\x01") + QStringLiteral("9");
    }
    void rememberedFolderIsReadBackByQSettingsAndTheStore() {
        QFETCH(QString, folder);
        const QString path = dir_->filePath(folder);
        const QString settings = dir_->filePath(QStringLiteral("config/editor.ini"));
        // The settings file sits in a config subfolder that init never creates.
        const OpenFolderStore store(ToFsPath(settings));
        // The store is given a file inside the folder, and it must remember the folder itself
        // (path), not the file.
        store.RememberFolderOf(ToFsPath(path + QStringLiteral("/x.sav")));
        // A temporary QSettings reads what the store wrote, checking the store's output against
        // Qt's own reader.
        QCOMPARE(QSettings(settings, QSettings::IniFormat)
                     .value(QStringLiteral("Open/LastFolder"))
                     .toString(),
                 path);
        QVERIFY(QFile::remove(settings));
        // The temporary QSettings writes its value when it is destroyed at the end of this
        // statement, before the store reads it back.
        QSettings(settings, QSettings::IniFormat).setValue(QStringLiteral("Open/LastFolder"), path);
        QVERIFY(store.Remembered());
        QCOMPARE(FromFsPath(*store.Remembered()), path);
    }

    void openDialogStartsInTheLastFolder() {
        Window win = Make();
        auto* open = Control<QToolButton>(*win.w, "btnOpen");
        // Nothing is queued yet, so the dialog is cancelled; with no remembered folder it starts
        // at home.
        QTest::mouseClick(open, Qt::LeftButton); // cancelled
        OpenByDialog(win, save_);
        QTest::mouseClick(open, Qt::LeftButton);
        Drop(win.w.get(), {QUrl::fromLocalFile(other_)}, true);
        QTest::mouseClick(open, Qt::LeftButton);
        // The opening of one.sav also started at home. After that, the dialog starts in one.sav's
        // folder, and then in two.sav's folder, because a dropped file updates the remembered
        // folder too.
        QCOMPARE(win.seam->openDirs,
                 (QStringList{QDir::homePath(), QDir::homePath(),
                              dir_->filePath(QStringLiteral("saves")), dir_->path()}));
        // A folder that went away sends the dialog home again.
        const QString gone = dir_->filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(gone));
        OpenByDialog(win, WriteInto(QStringLiteral("gone/x.sav"), Save("x", "??", {"a|1"})));
        QVERIFY(QDir(gone).removeRecursively());
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(win.seam->openDirs.back(), QDir::homePath());
    }

    // The real boxes: which answer a key (or a click on Yes, key 0) gives.
    void questionKeys_data() {
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("saves");
        QTest::newRow("Escape answers No") << "save" << int(Qt::Key_Escape) << false;
        QTest::newRow("Return takes the default Yes") << "save" << int(Qt::Key_Return) << true;
        QTest::newRow("game runs: Escape answers No") << "game" << int(Qt::Key_Escape) << false;
        QTest::newRow("game runs: Return takes the default No")
            << "game" << int(Qt::Key_Return) << false;
        QTest::newRow("game runs: Yes clicked saves") << "game" << 0 << true;
    }
    // The real seam shows a modal message box whose own event loop runs the timers, so the press
    // timer polls every 20 ms until the box is active, stops, records its text and answers it.
    void questionKeys() {
        QFETCH(QString, question);
        QFETCH(int, key);
        QFETCH(bool, saves);
        QWidget parent;
        parent.show();
        DesktopUiSeam seam(&parent);
        const QString gameQuestion = QStringLiteral("Velmoria seems to be running (Velmoria.exe, "
                                                    "process 7). Save anyway?");
        bool pressed = false;
        QString shown;
        QTimer press;
        press.setInterval(20);
        connect(&press, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                press.stop();
                pressed = true;
                shown = box->text();
                if (key == 0) {
                    box->button(QMessageBox::Yes)->click();
                } else {
                    QTest::keyClick(box, static_cast<Qt::Key>(key));
                }
            }
        });
        // Never left waiting: whatever the key did, the box is answered
        // with the other button after a while, which fails the check.
        QTimer::singleShot(10000, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->button(saves ? QMessageBox::No : QMessageBox::Yes)->click();
            }
        });
        press.start();
        const bool answer = question == "game"
                                ? seam.ConfirmWhileGameRuns(gameQuestion.toStdString())
                                : seam.ConfirmSave();
        QCOMPARE(answer, saves);
        QVERIFY(pressed);
        // Only the game question's text is given by the test, so only that text is checked.
        if (question == "game") {
            QCOMPARE(shown, gameQuestion);
        }
    }
};

// QTEST_MAIN creates the QApplication and runs the private slots in order, with init and cleanup
// around each one; the moc include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
