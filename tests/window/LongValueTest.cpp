// Values of millions of characters in the value box: pasted, shown, edited
// as a whole and committed exactly, with the log telling the stored length.

#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/WindowFixture.h"
#include "window/ValueBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <string>

using namespace velmoria;
using namespace velmoria::testing;

// Each test slot gets a new window from init and loses it in cleanup. It opens a three-entry save,
// drives the value box with mouse, keys and clipboard, then checks the document, the log and the
// written file.
class LongValueTest : public QObject, protected WindowFixture {
    Q_OBJECT

private:
    // Path of the save written by OpenWith, kept so a test can read the file again after clicking
    // Save.
    QString save_;
    // Looks up the control named EditData as a ValueBox on each call, for the whole held value and
    // the long-value state that the shown text does not carry.
    ValueBox* box() const { return Control<ValueBox>(*w_, "EditData"); }

    // Entry 0 "a" holds 1, entry 1 "b" holds "ab", entry 2 "long" a long value.
    void OpenWith(const std::string& longValue) {
        save_ =
            WriteInto(QStringLiteral("a.sav"),
                      SaveBytes(Join(Header("S", "CABH"), {"a|1", "b|ab", "long|" + longValue})));
        // Queues the path as the open dialog's answer, so clicking Open loads this file without a
        // real dialog.
        seam_->openAnswers << save_;
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        QCOMPARE(w_->Document().Tree().Count(), std::size_t(3));
    }
    void IntoTheBox() {
        QTest::mouseClick(ui_->EditData, Qt::LeftButton);
        // Key clicks below go to the focused widget, so the box must hold focus first.
        QCOMPARE(QApplication::focusWidget(), ui_->EditData);
    }
    void Paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(ui_->EditData, Qt::Key_V, Qt::ControlModifier);
    }
    // Moving focus to the tree is the step after which the tests find the box's value committed to
    // the document.
    void Leave() { ui_->tree->setFocus(Qt::MouseFocusReason); }

private slots:
    void init() { QVERIFY(MakeWindow("")); }
    void cleanup() {
        // Answers the save-changes question with Discard, so dropping a window that still has
        // edits does not wait on it.
        seam_->changesAnswer = SaveChangesAnswer::Discard;
        DropWindow();
    }

    void twentyMegabytesPastedAreStoredExactlyAndLoggedByTheirStoredLength() {
        OpenWith("x");
        ClickNode(0);
        IntoTheBox();
        ui_->EditData->selectAll();
        // 20 << 20 is 20971520, so stored is 20971519. The paste adds one trailing space, so the
        // box holds 20971520 characters, but the document and the log both get 20971519 without
        // the space.
        const std::size_t stored = (std::size_t{20} << 20) - 1;
        Paste(QString(qsizetype(stored), QLatin1Char('7')) + QLatin1Char(' '));
        QVERIFY(box()->HoldsLongValue());
        QCOMPARE(box()->Value().size(), qsizetype(stored + 1));
        // The box lays out a short text of under 300 characters while Value still holds the whole
        // paste.
        QVERIFY(ui_->EditData->text().size() < 300); // what the box lays out
        Leave();
        QVERIFY(w_->Document().Tree().Value(0) == std::string(stored, '7'));
        QCOMPARE(LogLines().back(), QStringLiteral("Changed: a from: 1 to: ") +
                                        QString(200, QLatin1Char('7')) +
                                        QStringLiteral("\u2026 (20971519 bytes)"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        // The full value sits on its own line and is followed by b|ab, so the entries keep their
        // order in the written file.
        QVERIFY(ReadFile(save_).find("\na|" + std::string(stored, '7') + "\nb|ab\n") !=
                std::string::npos);
    }

    void aLongPasteGoesWhereTheCaretIs() {
        OpenWith("x");
        ClickNode(1);
        IntoTheBox();
        // The caret goes between the a and the b of "ab", which is where the long paste must land.
        ui_->EditData->setCursorPosition(1);
        // A paste of exactly kLongValue characters is already enough to switch the box to holding
        // a long value.
        const QString pasted(ValueBox::kLongValue, QLatin1Char('p'));
        Paste(pasted);
        QVERIFY(box()->HoldsLongValue());
        Leave();
        QVERIFY(w_->Document().Tree().Value(1) ==
                "a" + std::string(std::size_t(ValueBox::kLongValue), 'p') + "b");
    }

    void aLongValueIsEditedAsOneSelectedWhole() {
        const std::string value(std::size_t(ValueBox::kLongValue) + 5, 'v');
        OpenWith(value);
        ClickNode(2);
        QVERIFY(box()->HoldsLongValue());
        // The shown count 1048581 is kLongValue + 5, so kLongValue is 1048576 here.
        QVERIFY(ui_->EditData->text().startsWith(QString(200, QLatin1Char('v')) +
                                                 QStringLiteral("\u2026 (1048581 characters)")));
        // Shown and left alone, it is no change.
        IntoTheBox();
        Leave();
        // The line count is unchanged from after opening: focusing and leaving with no edit adds
        // no Changed line.
        QCOMPARE(LogLines().size(), 1);
        QVERIFY(!w_->HasUnsavedChanges());

        IntoTheBox();
        QTest::keyClick(ui_->EditData, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text().size(), qsizetype(value.size()));
        // The long value is selected as a whole, so the first typed key replaces all of it.
        QTest::keyClicks(ui_->EditData, QStringLiteral("42"));
        QVERIFY(!box()->HoldsLongValue());
        QCOMPARE(box()->Value(), QStringLiteral("42")); // the first key replaced it all
        // Undo brings the long value back whole, and then it is no change.
        QTest::keyClick(ui_->EditData, Qt::Key_Z, Qt::ControlModifier);
        // Each of the two typed characters is undone separately, so two undos are needed to get
        // the long value back.
        QTest::keyClick(ui_->EditData, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(box()->HoldsLongValue());
        QCOMPARE(box()->Value().size(), qsizetype(value.size()));
        Leave();
        QCOMPARE(LogLines().size(), 1);

        IntoTheBox();
        QTest::keyClick(ui_->EditData, Qt::Key_Delete);
        QCOMPARE(box()->Value(), QString());
        Leave();
        QCOMPARE(w_->Document().Tree().Value(2), std::string_view());
        // The log shows the old value cut to 200 characters and its length in bytes, with nothing
        // after "to:".
        QCOMPARE(LogLines().back(), QStringLiteral("Changed: long from: ") +
                                        QString(200, QLatin1Char('v')) +
                                        QStringLiteral("\u2026 (1048581 bytes) to: "));
    }

    void theBoxsMenuDoesWhatItsKeysDo() {
        const std::string value(std::size_t(ValueBox::kLongValue) + 1, 'm');
        OpenWith(value);
        ClickNode(2);
        IntoTheBox();
        // Opens the box's context menu by sending it an event and triggers the first action whose
        // text, with & removed, starts with name. It returns false when no popup appears or
        // nothing matches, so the QVERIFY fails instead of leaving a menu open.
        auto command = [this](const char* name) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    ui_->EditData->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(ui_->EditData, &event);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return false;
            }
            for (QAction* action : menu->actions()) {
                if (action->text().remove(QLatin1Char('&')).startsWith(QLatin1String(name))) {
                    action->trigger();
                    menu->close();
                    return true;
                }
            }
            menu->close();
            return false;
        };
        // Clearing first means the size check proves that Copy put the whole value there.
        QApplication::clipboard()->clear();
        QVERIFY(command("Copy"));
        QCOMPARE(QApplication::clipboard()->text().size(), qsizetype(value.size()));
        QApplication::clipboard()->setText(QStringLiteral("short"));
        QVERIFY(command("Paste"));
        QVERIFY(!box()->HoldsLongValue());
        QCOMPARE(box()->Value(), QStringLiteral("short"));
        Leave();
        QCOMPARE(w_->Document().Tree().Value(2), std::string_view("short"));
        // The line box's own menu pastes a long text as the key does.
        IntoTheBox();
        // Puts the caret after "short" without selecting, so the long paste is appended.
        ui_->EditData->end(false);
        QApplication::clipboard()->setText(QString::fromLatin1(value));
        QVERIFY(command("Paste"));
        QVERIFY(box()->HoldsLongValue());
        Leave();
        QVERIFY(w_->Document().Tree().Value(2) == "short" + value);
    }

    void aShortPasteIsTheLineBoxsOwn() {
        OpenWith("x");
        ClickNode(1);
        IntoTheBox();
        // The caret goes after "ab", so the paste gives "ab42".
        ui_->EditData->end(false);
        Paste(QStringLiteral("42"));
        QVERIFY(!box()->HoldsLongValue());
        QCOMPARE(ui_->EditData->text(), QStringLiteral("ab42"));
        // A short paste is a single undo step of the line edit itself.
        QTest::keyClick(ui_->EditData, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ui_->EditData->text(), QStringLiteral("ab"));
        Leave();
        // The log still has one line, because the undone paste leaves no change.
        QCOMPARE(LogLines().size(), 1);
    }
};

// Supplies main, which makes the QApplication and runs each private slot with init and cleanup
// around it.
QTEST_MAIN(LongValueTest)
#include "LongValueTest.moc"
