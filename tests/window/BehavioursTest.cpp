// The table of behaviours (tests/support/Behaviours.h) through the Qt
// window's real widgets: clicks, keys, typed text and focus moves on the
// offscreen platform, dialogs answered by the recording seam. The Windows
// window's tests (tests/win32window/FormMainTest.cpp) and the session's
// (tests/session/BehavioursTest.cpp) run the same rows, so all three write
// the same bytes and tell the same lines for the same acts.

#include "document/Cp1252Utf8.h"
#include "session/EditorTexts.h"
#include "tests/support/BehaviourRun.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <memory>

using namespace velmoria;
using namespace velmoria::testing;
using namespace velmoria::testing::behaviours;

namespace {

// A row's UTF-8 as the player types it. QString::fromUtf8 drops a byte
// order mark at the start of its bytes; typed, it is a character.
QString Typed(const std::string& utf8) {
    // The dot keeps a byte order mark off the start, and mid(1) removes it again; for the bytes EF
    // BB BF 41 the result is U+FEFF then A, two characters, where plain fromUtf8 would give only
    // A.
    return QString::fromUtf8("." + utf8).mid(1);
}

// Carries out each act of a behaviour row on the Qt window and reads back what it shows; Start
// builds a fresh window, Do performs one act, and the other overrides report the log, selection,
// title, questions and errors.
class QtWindowDriver : public BehaviourDriver, protected WindowFixture {
public:
    // The box is a child of the window, and Qt deletes a window's children with it; deleting the
    // box first leaves box_ no pointer to a deleted dialog.
    ~QtWindowDriver() override { box_.reset(); }

    FrontEnd End() const override { return FrontEnd::QtWindow; }

    bool Start(const std::string& tasksIni) override {
        // The box goes before the window for the same reason as in the destructor, and the failure
        // of a previous row is forgotten.
        box_.reset();
        DropWindow();
        failure_.clear();
        if (!MakeWindow(tasksIni)) {
            failure_ = "the window did not become active";
            return false;
        }
        return true;
    }
    // The folder as the file system's own bytes, so a name in it reaches disk unchanged.
    std::filesystem::path Folder() const override {
        return std::filesystem::path(QFile::encodeName(dir_->path()).toStdString());
    }
    // A path as the window writes it in its lines, with the platform's separators.
    std::string Shown(const std::filesystem::path& path) const override {
        return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path.native())))
            .toStdString();
    }

    void Do(const Act& act) override {
        switch (act.kind) {
        case Act::Kind::Open:
            // The path answers the open question, and changesAnswer answers any question about
            // unsaved changes the open asks first.
            seam_->openAnswers << QFile::decodeName(
                QByteArray::fromStdString((Folder() / act.text).native()));
            seam_->changesAnswer = act.changes;
            QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
            seam_->openAnswers.clear(); // an open the question stopped takes no file
            break;
        case Act::Kind::Select:
            SelectNamed(act.text);
            break;
        case Act::Kind::TypeValue:
        // ValueInBox leaves the text in the box with the focus still there; TypeValue then moves
        // the focus to the tree, as a player leaving the box does.
        case Act::Kind::ValueInBox:
            ReplaceText(ui_->EditData, Typed(act.text));
            if (act.kind == Act::Kind::TypeValue) {
                ui_->tree->setFocus(Qt::MouseFocusReason); // leaving the box
            }
            break;
        case Act::Kind::TypeSaveName:
            ReplaceText(ui_->EditFileName, Typed(act.text));
            ui_->tree->setFocus(Qt::MouseFocusReason);
            break;
        case Act::Kind::Level:
            ChooseInList(ui_->ComboBoxLevel, act.index);
            break;
        case Act::Kind::Task:
            ChooseInList(ui_->comboboxTasks, act.index);
            break;
        case Act::Kind::Find:
            FindText(act.text, act.flag);
            break;
        case Act::Kind::FindAgain:
            // Return in the find box searches again; the row's flag adds Shift.
            QTest::keyClick(Control<QLineEdit>(*w_, "FindText"), Qt::Key_Return,
                            act.flag ? Qt::ShiftModifier : Qt::NoModifier);
            break;
        case Act::Kind::Undo:
        case Act::Kind::Redo:
            // The focus is put on the tree so Ctrl+Z and Ctrl+Y reach it and not a text box, which
            // has an undo of its own.
            ui_->tree->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(ui_->tree, act.kind == Act::Kind::Undo ? Qt::Key_Z : Qt::Key_Y,
                            Qt::ControlModifier);
            break;
        case Act::Kind::Save:
            // Both answers are set before the click, as the save may ask either question.
            seam_->confirmAnswer = act.confirm;
            seam_->overwriteAnswer = act.overwrite;
            QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
            break;
        case Act::Kind::Settle:
            Settle();
            break;
        case Act::Kind::BoxOpen:
            // A question of the window's, as a real modal box is open.
            box_ = std::make_unique<QDialog>(w_.get());
            box_->setModal(true);
            box_->show();
            if (QApplication::activeModalWidget() != box_.get()) {
                failure_ = "the box did not open modal";
            }
            break;
        case Act::Kind::BoxClose:
            // Deleting the dialog closes it.
            box_.reset();
            break;
        case Act::Kind::Close:
            seam_->changesAnswer = act.changes;
            // The close goes through the window's own handling; changesAnswer answers any changes
            // question it asks, and Closed then tells whether the window went away.
            w_->close();
            break;
        case Act::Kind::DiskWrite:
        case Act::Kind::DiskRemove:
            break; // the runner's: another program's
        }
    }

    // Each shown line is paired with whether the fixture sees it drawn bold, by its index.
    std::vector<SeenLine> Log() const override {
        std::vector<SeenLine> lines;
        const QStringList shown = ui_->MemoLog->Lines();
        for (int i = 0; i < shown.size(); ++i) {
            lines.push_back({shown[i].toStdString(), LineIsBold(i)});
        }
        return lines;
    }
    std::string SelectedName() const override {
        const NodeId k = w_->FocusedNode();
        // Names are stored as Windows-1252 and the rows are UTF-8, so the name is converted before
        // any comparison; no focused node gives an empty name.
        return k == kNoNode ? std::string() : Cp1252ToUtf8(w_->Document().Tree().Name(k));
    }
    std::optional<std::string> ValueText() const override {
        return ui_->EditData->text().toStdString();
    }
    std::optional<std::string> FindNote() const override {
        return Control<QLabel>(*w_, "FindNote")->text().toStdString();
    }
    // For example a title "a.sav[*]" becomes "a.sav*" when modified and "a.sav" when not.
    std::optional<std::string> Title() const override {
        // Qt draws the mark where the title holds "[*]".
        QString title = w_->windowTitle();
        title.replace(QStringLiteral("[*]"),
                      w_->isWindowModified() ? QStringLiteral("*") : QString());
        return title.toStdString();
    }
    bool MarkedUnsaved() const override {
        // Both are needed: the flag alone shows nothing unless the title holds "[*]".
        return w_->isWindowModified() && w_->windowTitle().contains(QStringLiteral("[*]"));
    }
    bool Closed() const override { return !w_->isVisible(); }
    std::vector<std::string> ChangesQuestions() const override {
        std::vector<std::string> asked;
        for (const QString& q : seam_->changesQuestions) {
            asked.push_back(q.toStdString());
        }
        return asked;
    }
    std::vector<std::string> Errors() const override {
        std::vector<std::string> errors;
        // Only the texts are compared; titles are dropped.
        for (const auto& [title, text] : seam_->errors) {
            errors.push_back(text.toStdString());
        }
        return errors;
    }
    std::string Failure() const override { return failure_; }

private:
    // The first entry in tree order whose UTF-8 name matches is clicked; a later entry with the
    // same name is never reached.
    void SelectNamed(const std::string& name) {
        const EntryTree& tree = w_->Document().Tree();
        for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
            if (Cp1252ToUtf8(tree.Name(k)) == name) {
                ClickNode(k);
                if (w_->FocusedNode() != k) {
                    failure_ = "a click on " + name + " did not select it";
                }
                return;
            }
        }
        failure_ = "no entry named " + name;
    }
    // The list opened and the item clicked, the pointer over it first, as
    // a player chooses; a greyed item takes no click, and the list is then
    // closed again.
    void ChooseInList(QComboBox* box, int index) {
        box->showPopup();
        QAbstractItemView* list = box->view();
        // qWaitFor gives up after its default timeout, five seconds.
        if (!QTest::qWaitFor([list] { return list->isVisible(); })) {
            failure_ = "the list did not open";
            return;
        }
        // An index past the end or below zero gives an invalid model index, and the row fails with
        // the list closed.
        const QModelIndex item = list->model()->index(index, 0);
        if (!item.isValid()) {
            failure_ = "the list has no item " + std::to_string(index);
            box->hidePopup();
            return;
        }
        // Scrolling first puts the item inside the viewport, so its centre is a point that can be
        // clicked.
        list->scrollTo(item);
        const QPoint at = list->visualRect(item).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        // A click on a greyed item leaves the list open.
        if (list->isVisible()) {
            box->hidePopup();
        }
    }
    // The box's text replaced by key presses carrying the text.
    void ReplaceText(QLineEdit* box, const QString& text) {
        box->setFocus(Qt::MouseFocusReason);
        if (QApplication::focusWidget() != box) {
            failure_ = "the box took no focus";
            return;
        }
        // Select-all then Delete empties the box through the keyboard, so the box's own editing
        // handles it.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        for (const QChar c : text) {
            const QString before = box->text();
            // Key_unknown with text means only the character is typed, not a key the box would act
            // on.
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
            if (box->text() == before) {
                // A box takes no key for a control or an unassigned code
                // point; the player can still paste one.
                box->insert(QString(c));
            }
        }
    }
    void FindText(const std::string& text, bool valuesToo) {
        QWidget* focus = QApplication::focusWidget();
        // Ctrl+F goes to whichever widget has the focus, or to the window when none has.
        QTest::keyClick(focus != nullptr ? focus : w_.get(), Qt::Key_F, Qt::ControlModifier);
        auto* findText = Control<QLineEdit>(*w_, "FindText");
        if (QApplication::focusWidget() != findText) {
            failure_ = "Ctrl+F did not focus the find box";
            return;
        }
        auto* values = Control<QCheckBox>(*w_, "FindValues");
        // The check box is clicked only when its state differs, and clicking it can take the
        // focus, so the focus is put back on the find box.
        if (values->isChecked() != valuesToo) {
            QTest::mouseClick(values, Qt::LeftButton);
            findText->setFocus(Qt::MouseFocusReason);
        }
        findText->selectAll();
        // Unlike ReplaceText, a character the box refuses here is not inserted by hand.
        QTest::keyClick(findText, Qt::Key_Backspace);
        for (const QChar c : Typed(text)) {
            QTest::sendKeyEvent(QTest::Click, findText, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }
    // Past the settle time, and on until the log has stood still for
    // twice that: a change told late or twice shows.
    void Settle() {
        // The log is read every quarter settle time; still is when it last changed, so the wait
        // ends at the first read more than four settle times after the last change, or after the
        // first four if nothing changes.
        QElapsedTimer since;
        since.start();
        QStringList last = ui_->MemoLog->Lines();
        qint64 still = 0;
        // A log that never stands still ends the wait after ten seconds without failing the row.
        while (since.elapsed() < 10000) {
            QTest::qWait(kDiskSettleMs / 4);
            const QStringList now = ui_->MemoLog->Lines();
            if (now != last) {
                last = now;
                still = since.elapsed();
            }
            if (since.elapsed() - still > 4 * kDiskSettleMs) {
                return;
            }
        }
    }

    // The modal box opened by BoxOpen, held until BoxClose or the next Start.
    std::unique_ptr<QDialog> box_;
    // The last problem an act met; Start clears it and Failure reports it.
    std::string failure_;
};

} // namespace

class BehavioursTest : public QObject {
    Q_OBJECT

    static std::vector<Case> Rows() {
        // The rows are built from six-lines.sav beside the test program, read again on each call.
        return Cases(ReadFile(ThisProgramsFolder() / "six-lines.sav"));
    }

private slots:
    // One data row per case, named after the case and holding its index.
    void everyRowShowsAndWritesAsTheRowSays_data() {
        QTest::addColumn<int>("row");
        const std::vector<Case> rows = Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QTest::newRow(rows[i].name.c_str()) << static_cast<int>(i);
        }
    }
    void everyRowShowsAndWritesAsTheRowSays() {
        QFETCH(int, row);
        const Case c = Rows().at(static_cast<std::size_t>(row));
        // Each row gets its own driver, and so its own window and folder.
        QtWindowDriver driver;
        const RowOutcome outcome = RunRow(driver, c);
        if (outcome.skipped) {
            QSKIP(outcome.skipped->c_str());
        }
        // A known difference is only reported; the row's failures are still checked below.
        if (outcome.knownDifference != nullptr) {
            qInfo("known to differ here: %s", outcome.knownDifference);
        }
        std::string failures;
        // All failures are joined, so one message lists every one of them.
        for (const std::string& failure : outcome.Failures()) {
            failures += "\n  " + failure;
        }
        QVERIFY2(failures.empty(), failures.c_str());
    }
};

// QTEST_MAIN creates the application and runs every slot in turn.
QTEST_MAIN(BehavioursTest)
#include "BehavioursTest.moc"
