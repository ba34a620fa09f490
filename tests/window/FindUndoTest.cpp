// Finding entries and undoing changes in the editor window, driven with the
// keys a user presses on the offscreen platform.

#include "document/LevelTable.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace velmoria;
using namespace velmoria::testing;

namespace {

// Node numbers in document order beside each line; both tables start
// collapsed.
const std::vector<std::string>& Entries() {
    // Built once on first call and shared, so each test's init and the node count check in init
    // read the same eight lines.
    static const std::vector<std::string> entries = {
        "first.entry|7",            // 0
        "movie|intro",              // 1 a top-level entry without a value
        "Table|saved.Global",       // 2
        "saved.Global.rank|3",      // 3
        "saved.Global.dartLives|5", // 4
        "Table|saved.Other",        // 5
        "other.a|1",                // 6
        "other.b|2",                // 7
    };
    return entries;
}

// Maps each byte to the code point of the same number (0 to 255), so a value taken from the tree
// can be compared with the value box's text. The length is passed explicitly because a string_view
// need not end in a NUL.
QString Text(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

// Each test slot runs between init and cleanup, so every test starts with a fresh window, the
// eight-entry fixture open and the tree focused. w_, ui_ and seam_ come from the WindowFixture
// base.
class FindUndoTest : public QObject, protected WindowFixture {
    Q_OBJECT

private:
    // Path of the fixture written in init. openStartsAFreshHistory opens it a second time.
    QString save_;
    // First holds the bytes written to disk; init then replaces them with what the opened document
    // composes. Undo tests compare against this second form, so "back to the start" means back to
    // what saving would write.
    std::string original_;

    QLineEdit* findText() const { return Control<QLineEdit>(*w_, "FindText"); }
    // The row that holds the find box. Its visibility is how the tests tell whether find is open
    // or closed.
    QWidget* findBar() const { return Control<QWidget>(*w_, "FindBar"); }
    // A value typed into the box and committed by going back to the tree.
    void ChangeValue(NodeId k, const QString& text) {
        ClickNode(k);
        QTest::mouseClick(ui_->EditData, Qt::LeftButton);
        ui_->EditData->selectAll();
        TypeInto(ui_->EditData, text);
        // Focus moves to the tree without a click, so committing the value does not also select
        // another node.
        ui_->tree->setFocus(Qt::MouseFocusReason);
    }
    // Same commit pattern as ChangeValue, but for the save name box: select all, type, then leave
    // the box.
    void ChangeSaveName(const QString& text) {
        QTest::mouseClick(ui_->EditFileName, Qt::LeftButton);
        ui_->EditFileName->selectAll();
        TypeInto(ui_->EditFileName, text);
        ui_->tree->setFocus(Qt::MouseFocusReason);
    }
    // Keys go to whatever has the focus, as they would from the keyboard.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        // When nothing has focus the key goes to the window itself, so no key is sent to a null
        // widget.
        QTest::keyClick(target != nullptr ? target : w_.get(), key, modifiers);
    }
    // Ctrl+F must both show the bar and put the focus in its text box. The helper then clears any
    // earlier text by key before typing, so search-as-you-type runs on each character just as it
    // does for a user.
    void Find(const QString& text) {
        Press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(findBar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), findText());
        findText()->selectAll();
        QTest::keyClick(findText(), Qt::Key_Backspace);
        TypeInto(findText(), text);
    }
    // A found entry is checked on every side at once: it is the focused node and the only selected
    // row, its table is open, its row is scrolled into view, and the value box shows its value.
    void ExpectFound(NodeId k) {
        QCOMPARE(w_->FocusedNode(), k);
        const QModelIndex index = w_->TreeModel()->IndexOf(k);
        QCOMPARE(ui_->tree->selectionModel()->selectedRows(), QModelIndexList{index});
        if (index.parent().isValid()) {
            QVERIFY(ui_->tree->isExpanded(index.parent()));
        }
        // visualRect is in viewport coordinates, so containment in viewport()->rect() means the
        // row is actually on screen, not merely present in the model.
        QVERIFY(ui_->tree->viewport()->rect().contains(ui_->tree->visualRect(index)));
        const std::string_view value = w_->Document().Tree().Value(k);
        // An empty value shows as "<No Value>", the same text a table or valueless entry shows
        // when clicked.
        QCOMPARE(ui_->EditData->text(), value.empty() ? QStringLiteral("<No Value>") : Text(value));
    }
    // The no-match state is read from two signs: a non-empty FindNote label, and a find box
    // background that differs from the value box's, which serves as the untouched reference
    // colour.
    bool NoMatchShown() const {
        return !Control<QLabel>(*w_, "FindNote")->text().isEmpty() &&
               findText()->palette().color(QPalette::Base) !=
                   ui_->EditData->palette().color(QPalette::Base);
    }

private slots:
    void init() {
        QVERIFY(MakeWindow(""));
        original_ = SaveBytes(Join(Header("MySave", "CABH"), Entries()));
        save_ = WriteInto(QStringLiteral("fixture.sav"), original_);
        // The seam's open dialog answers from this queue, so the click on the next line opens the
        // fixture without a real dialog.
        seam_->openAnswers << save_;
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        QCOMPARE(w_->Document().Tree().Count(), Entries().size());
        original_ = w_->Document().ComposeAll(); // what saving now would write
        // Press sends keys to the focused widget, so the tree must hold the focus for Ctrl+F and
        // Ctrl+Z to reach the window.
        ui_->tree->setFocus(Qt::OtherFocusReason);
    }
    // Many tests leave edits unsaved. Answering Discard lets DropWindow close the window without
    // writing the fixture.
    void cleanup() {
        seam_->changesAnswer = SaveChangesAnswer::Discard;
        DropWindow();
    }

    void findBoxHiddenLeavesTheLayoutAlone() {
        QVERIFY(!findBar()->isVisible());
        const QRect treeArea = ui_->tree->geometry();
        // The viewport's size is kept so that after closing the bar the test can see the tree
        // showing all its rows again.
        const QRect rowsArea = ui_->tree->viewport()->geometry();
        Find(QStringLiteral("rank"));
        QCOMPARE(ui_->tree->geometry(), treeArea);
        // Laid over the bottom edge of the tree.
        QCOMPARE(findBar()->geometry().bottom(), treeArea.bottom());
        QVERIFY(treeArea.contains(findBar()->geometry()));
        // Closing with the bar's own button, as opposed to Escape, which
        // escapeClosesAndKeepsTheFoundEntry covers.
        QTest::mouseClick(Control<QToolButton>(*w_, "FindClose"), Qt::LeftButton);
        QVERIFY(!findBar()->isVisible());
        QCOMPARE(ui_->tree->geometry(), treeArea);
        QCOMPARE(ui_->tree->viewport()->geometry(), rowsArea); // all its rows again
    }

    // Where the find box lies over the tree, the found row is scrolled clear
    // of it, also the last of a million rows, which no scrolling lifts
    // higher than the bottom of the tree.
    void foundRowStaysClearOfTheFindBox_data() {
        // found is the node number the search should reach. With no Table line, entry e.i is node
        // i and last.entry is node 1000000.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        // The very last row cannot be scrolled any higher than the tree's bottom edge, which the
        // bar overlays.
        QTest::addRow("the last entry") << QStringLiteral("last.entry") << 1000000;
        // Matching is by substring, yet only node 999990 contains "e.999990", because no name
        // longer than it exists below one million.
        QTest::addRow("an entry near the end") << QStringLiteral("e.999990") << 999990;
        QTest::addRow("the first entry") << QStringLiteral("e.0") << 0;
    }
    void foundRowStaysClearOfTheFindBox() {
        QFETCH(QString, text);
        QFETCH(int, found);
        std::vector<std::string> entries;
        // One million numbered entries plus last.entry.
        entries.reserve(1000001);
        for (int i = 0; i < 1000000; ++i) {
            // For example, i = 12 gives the line "e.12|2".
            entries.push_back("e." + std::to_string(i) + "|" + std::to_string(i % 10));
        }
        entries.push_back("last.entry|1");
        seam_->openAnswers << WriteInto(QStringLiteral("million.sav"),
                                        SaveBytes(Join(Header("Big", "CABH"), entries)));
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        QCOMPARE(w_->Document().Tree().Count(), entries.size());
        // The focus must be on the tree so that Ctrl+F in Find reaches the window.
        ui_->tree->setFocus(Qt::OtherFocusReason);
        Find(text);
        QCOMPARE(w_->FocusedNode(), NodeId(found));
        QVERIFY(findBar()->isVisible());
        const QModelIndex index = w_->TreeModel()->IndexOf(NodeId(found));
        QWidget* viewport = ui_->tree->viewport();
        const QRect row = ui_->tree->visualRect(index);
        // Both the row and the viewport are mapped into window coordinates so they can be compared
        // with each other and with the find bar's geometry.
        const QRect rowInWindow(viewport->mapTo(w_.get(), row.topLeft()), row.size());
        const QRect shown(viewport->mapTo(w_.get(), QPoint(0, 0)), viewport->size());
        QVERIFY2(shown.contains(rowInWindow), qPrintable(QStringLiteral("row %1,%2 in %3,%4")
                                                             .arg(rowInWindow.top())
                                                             .arg(rowInWindow.bottom())
                                                             .arg(shown.top())
                                                             .arg(shown.bottom())));
        QVERIFY2(!findBar()->geometry().intersects(rowInWindow),
                 qPrintable(QStringLiteral("row %1,%2 under the box from %3")
                                .arg(rowInWindow.top())
                                .arg(rowInWindow.bottom())
                                .arg(findBar()->geometry().top())));
    }

    // "DART" matches "saved.Global.dartLives" with case ignored, and the match lies inside table
    // 2, which starts collapsed. ExpectFound then checks that the table was opened.
    void findsInsideACollapsedTableAsYouType() {
        QVERIFY(!ui_->tree->isExpanded(w_->TreeModel()->IndexOf(2)));
        Find(QStringLiteral("DART"));
        ExpectFound(4);
        QCOMPARE(ui_->EditData->text(), QStringLiteral("5"));
        QCOMPARE(QApplication::focusWidget(), findText()); // typing goes on in the box
        QVERIFY(!NoMatchShown());
        // The log still holds only the line from opening the file: finding writes nothing to it.
        QCOMPARE(LogLines().size(), 1);
    }

    // Trace: node 4 "saved.Global.dartLives" contains "saved" and is focused, so it is found in
    // place. Return moves on to 5 "saved.Other". Typing makes "saved.g", and the search goes from
    // 5 on: 5, 6 and 7 fail, it wraps to 0 and 1, and stops at 2 "saved.Global".
    void typingSearchesFromTheFocusedEntryOn() {
        ClickNode(4);
        Find(QStringLiteral("saved")); // the focused entry itself matches
        ExpectFound(4);
        Press(Qt::Key_Return);
        ExpectFound(5);
        TypeInto(findText(), QStringLiteral(".g")); // "saved.g": from 5 on, round the end
        ExpectFound(2);
    }

    // The same key serves for next and previous. Shift is added for previous in the test body.
    void nextAndPreviousGoRoundTheEnds_data() {
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::addRow("Enter") << int(Qt::Key_Return) << int(Qt::Key_Return);
        QTest::addRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::Key_Enter);
        QTest::addRow("F3") << int(Qt::Key_F3) << int(Qt::Key_F3);
    }
    void nextAndPreviousGoRoundTheEnds() {
        QFETCH(int, next);
        QFETCH(int, previous);
        // Only nodes 6 and 7 contain "other." ("saved.Other" has no dot after it), so next from 7
        // wraps to 6, and Shift+key from 6 wraps back to 7.
        Find(QStringLiteral("other."));
        ExpectFound(6);
        Press(Qt::Key(next));
        ExpectFound(7);
        Press(Qt::Key(next));
        ExpectFound(6);
        Press(Qt::Key(previous), Qt::ShiftModifier);
        ExpectFound(7);
        Press(Qt::Key(previous), Qt::ShiftModifier);
        ExpectFound(6);
    }

    // "rank" first matches node 3. Appending "zz" matches nothing: the selection stays on 3, F3
    // does not move it, the log and the unsaved state are unchanged, and two Backspaces return to
    // "rank", which clears the note.
    void noMatchSaysSoAndChangesNothing() {
        Find(QStringLiteral("rank"));
        ExpectFound(3);
        TypeInto(findText(), QStringLiteral("zz"));
        QVERIFY(NoMatchShown());
        ExpectFound(3);
        Press(Qt::Key_F3);
        ExpectFound(3);
        QCOMPARE(LogLines().size(), 1);
        QVERIFY(!w_->HasUnsavedChanges());
        QTest::keyClick(findText(), Qt::Key_Backspace);
        QTest::keyClick(findText(), Qt::Key_Backspace);
        QVERIFY(!NoMatchShown());
        // Text no save can hold matches nothing either.
        TypeInto(findText(), QStringLiteral("\u0416"));
        QVERIFY(NoMatchShown());
    }

    // "LIVES" matches "dartLives" with case ignored. Escape hides the bar, gives the focus back to
    // the tree and keeps the found entry selected.
    void escapeClosesAndKeepsTheFoundEntry() {
        Find(QStringLiteral("LIVES"));
        ExpectFound(4);
        Press(Qt::Key_Escape);
        QVERIFY(!findBar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), ui_->tree);
        ExpectFound(4);
        // Opened again, the box holds the last text, selected.
        Press(Qt::Key_F, Qt::ControlModifier);
        // The old text comes back selected, so the next character typed replaces it.
        QCOMPARE(findText()->selectedText(), QStringLiteral("LIVES"));
    }

    // Among names, "5" appears nowhere; among values, only in node 4's. With no entry focused the
    // failed search leaves FocusedNode at kNoNode. Ticking the box runs the search again, now over
    // values too.
    void valuesMatchOnlyWithTheCheckBox() {
        Find(QStringLiteral("5"));
        QVERIFY(NoMatchShown());
        QCOMPARE(w_->FocusedNode(), kNoNode);
        auto* values = Control<QCheckBox>(*w_, "FindValues");
        QTest::mouseClick(values, Qt::LeftButton);
        QVERIFY(values->isChecked());
        ExpectFound(4);
        QVERIFY(!NoMatchShown());
    }

    // Two redo shortcuts, each checked against one undo.
    void undoAndRedoAValue_data() {
        QTest::addColumn<int>("redoKey");
        QTest::addColumn<int>("redoModifiers");
        QTest::addRow("Ctrl+Shift+Z")
            << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::addRow("Ctrl+Y") << int(Qt::Key_Y) << int(Qt::ControlModifier);
    }
    void undoAndRedoAValue() {
        QFETCH(int, redoKey);
        QFETCH(int, redoModifiers);
        ChangeValue(3, QStringLiteral("8"));
        const QString changed = QStringLiteral("Changed: saved.Global.rank from: 3 to: 8");
        QCOMPARE(LogLines().back(), changed);
        // Moving to another entry first shows that undo selects the changed entry again on its
        // own.
        ClickNode(7);
        Press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w_->Document().Tree().Value(3), std::string_view("3"));
        ExpectFound(3); // the changed entry is selected again
        QCOMPARE(LogLines().back(), QStringLiteral("Undone: ") + changed);
        QVERIFY(!w_->HasUnsavedChanges());
        QVERIFY(!w_->Document().Tree().IsEdited(3)); // the line as read, bytes and all
        // Undo restores the line as read, so the whole composed save equals what init recorded.
        QCOMPARE(w_->Document().ComposeAll(), original_);
        // Moving away again before redo, for the same reason as before the undo.
        ClickNode(0);
        Press(Qt::Key(redoKey), Qt::KeyboardModifiers(redoModifiers));
        QCOMPARE(w_->Document().Tree().Value(3), std::string_view("8"));
        ExpectFound(3);
        QCOMPARE(LogLines().back(), QStringLiteral("Redone: ") + changed);
        QVERIFY(w_->HasUnsavedChanges());
        // Nothing more to redo.
        const int lines = LogLines().size();
        // With the redo stack empty, the key adds no log line.
        Press(Qt::Key(redoKey), Qt::KeyboardModifiers(redoModifiers));
        QCOMPARE(LogLines().size(), lines);
    }

    // Trace: node 3 goes 3 → 8 → 9. The first undo gives 8, shown in the box and still unsaved.
    // The second gives back the composed original.
    void undoTwoChangesOfOneEntryInTurn() {
        ChangeValue(3, QStringLiteral("8"));
        ChangeValue(3, QStringLiteral("9"));
        Press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w_->Document().Tree().Value(3), std::string_view("8"));
        QCOMPARE(ui_->EditData->text(), QStringLiteral("8"));
        QVERIFY(w_->HasUnsavedChanges());
        Press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w_->Document().ComposeAll(), original_);
        // A change after undoing leaves nothing to redo.
        ChangeValue(4, QStringLiteral("6"));
        Press(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w_->Document().Tree().Value(3), std::string_view("3"));
    }

    void undoAndRedoTheLevel() {
        const int read = ui_->ComboBoxLevel->currentIndex();
        // setCurrentIndex only moves the box, so the change handler is called directly to record
        // the level change as a user's pick would.
        ui_->ComboBoxLevel->setCurrentIndex(3);
        w_->ComboBoxLevelChange(3);
        const QString changed = QStringLiteral("Level changed to: ") + Text(LevelTitles[3]);
        QCOMPARE(LogLines().back(), changed);
        Press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w_->Document().LevelIndex(), read);
        QCOMPARE(ui_->ComboBoxLevel->currentIndex(), read);
        QCOMPARE(LogLines().back(), QStringLiteral("Undone: ") + changed);
        QVERIFY(!w_->HasUnsavedChanges());
        // Ctrl+Shift+Z, the redo shortcut that undoAndRedoAValue also checks.
        Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w_->Document().LevelIndex(), 3);
        QCOMPARE(ui_->ComboBoxLevel->currentIndex(), 3);
        QCOMPARE(LogLines().back(), QStringLiteral("Redone: ") + changed);
    }

    void undoAndRedoTheSaveName() {
        ChangeSaveName(QStringLiteral("Other name"));
        QCOMPARE(w_->Document().SaveName(), std::string("Other name"));
        Press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w_->Document().SaveName(), std::string("MySave"));
        QCOMPARE(ui_->EditFileName->text(), QStringLiteral("MySave"));
        QCOMPARE(LogLines().back(), QStringLiteral("Undone: File name changed to: Other name"));
        QVERIFY(!w_->HasUnsavedChanges());
        // Leaving the box now is no change.
        QTest::mouseClick(ui_->EditFileName, Qt::LeftButton);
        ui_->tree->setFocus(Qt::MouseFocusReason);
        QVERIFY(!w_->HasUnsavedChanges());
        Press(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(ui_->EditFileName->text(), QStringLiteral("Other name"));
        QCOMPARE(LogLines().back(), QStringLiteral("Redone: File name changed to: Other name"));
    }

    // Saving sets the clean point after 3 → 8. Edit 4 → 6 makes the window modified. One undo
    // returns to the clean point. A second goes past it and is a change again. Redo returns to the
    // clean point, so closing asks no question.
    void undoingBackToTheSaveLeavesNothingUnsaved() {
        ChangeValue(3, QStringLiteral("8"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QVERIFY(!w_->isWindowModified());
        ChangeValue(4, QStringLiteral("6"));
        QVERIFY(w_->isWindowModified());
        Press(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!w_->isWindowModified());
        QVERIFY(!w_->HasUnsavedChanges());
        // Further back than the save is a change again.
        Press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w_->Document().Tree().Value(3), std::string_view("3"));
        QVERIFY(w_->isWindowModified());
        Press(Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(!w_->isWindowModified());
        QVERIFY(w_->close());
        QVERIFY(seam_->changesQuestions.isEmpty());
    }

    // The level change puts an entry on the window's undo history. Ctrl+Z sent to the value box
    // while typing undoes only the box's typing, "8" back to "3"; the level stays and no log line
    // is added.
    void undoInTheValueBoxIsTheBoxsOwn() {
        ui_->ComboBoxLevel->setCurrentIndex(3);
        w_->ComboBoxLevelChange(3);
        ClickNode(3);
        QTest::mouseClick(ui_->EditData, Qt::LeftButton);
        ui_->EditData->selectAll();
        TypeInto(ui_->EditData, QStringLiteral("8"));
        const int lines = LogLines().size();
        QTest::keyClick(ui_->EditData, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ui_->EditData->text(), QStringLiteral("3"));
        QCOMPARE(w_->Document().LevelIndex(), 3);
        QCOMPARE(LogLines().size(), lines);
    }

    // Reopening with Discard reads the file afresh. The earlier edit is then not on the history,
    // so Ctrl+Z logs nothing and node 3 stays "3".
    void openStartsAFreshHistory() {
        ChangeValue(3, QStringLiteral("8"));
        seam_->changesAnswer = SaveChangesAnswer::Discard;
        seam_->openAnswers << save_;
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        ui_->tree->setFocus(Qt::OtherFocusReason);
        const int lines = LogLines().size();
        Press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(LogLines().size(), lines);
        QCOMPARE(w_->Document().Tree().Value(3), std::string_view("3"));
        QVERIFY(!w_->HasUnsavedChanges());
    }
};

QTEST_MAIN(FindUndoTest)
#include "FindUndoTest.moc"
