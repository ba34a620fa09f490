// The edits of tests/support/EditCases.h through the Qt window's widgets:
// the Windows window's tests (tests/win32window/FormMainTest.cpp) run the
// same rows through its controls, so both write the same bytes and tell the
// same lines for the same edits.

#include "tests/support/EditCases.h"

#include "tests/support/Files.h"
#include "tests/support/WindowFixture.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using namespace velmoria;
using namespace velmoria::testing;
namespace cases = velmoria::testing::edit_cases;

class EditCasesTest : public QObject, protected WindowFixture {
    Q_OBJECT

    void ClickNode(NodeId k) {
        const QModelIndex index = w_->TreeModel()->IndexOf(k);
        if (index.parent().isValid()) {
            ui_->tree->expand(index.parent());
        }
        ui_->tree->scrollTo(index);
        const QRect r = ui_->tree->visualRect(index);
        QVERIFY(r.isValid());
        QTest::mouseClick(ui_->tree->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(w_->FocusedNode(), k);
    }
    // Typed into the box, then the focus to the tree: leaving the box.
    void TypeInto(QLineEdit* box, const QString& text) {
        box->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), box);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        for (const QChar c : text) {
            const QString before = box->text();
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
            if (box->text() == before) {
                // A box takes no key for a control or an unassigned code
                // point; the player can still paste one.
                box->insert(QString(c));
            }
        }
        ui_->tree->setFocus(Qt::MouseFocusReason);
    }
    // A row's UTF-8 as the player types it. QString::fromUtf8 drops a byte
    // order mark at the start of its bytes; typed, it is a character.
    static QString Typed(const std::string& utf8) { return QString::fromUtf8("." + utf8).mid(1); }
    bool LineIsBold(int line) const {
        const QTextBlock b = ui_->MemoLog->document()->findBlockByNumber(line);
        return b.isValid() && b.begin().fragment().charFormat().fontWeight() == QFont::Bold;
    }

private slots:
    void init() { QVERIFY(MakeWindow(std::nullopt)); }
    void cleanup() { DropWindow(); }

    void editsWriteTheFileAndTellTheLinesBothWindowsShare() {
        for (const cases::Case& c : cases::Cases()) {
            const QByteArray name(c.name);
            DropWindow();
            QVERIFY(MakeWindow(std::nullopt));
            const QString save = WriteInto(QStringLiteral("slot.sav"), cases::Save());
            seam_->openAnswers << save;
            QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
            QVERIFY2(w_->Document().Tree().Count() == cases::Entries().size(), name);
            for (const cases::Step& step : c.steps) {
                switch (step.kind) {
                case cases::Step::Kind::Value:
                    ClickNode(step.node);
                    TypeInto(ui_->EditData, Typed(step.text));
                    break;
                case cases::Step::Kind::SaveName:
                    TypeInto(ui_->EditFileName, Typed(step.text));
                    break;
                case cases::Step::Kind::Level:
                    ui_->ComboBoxLevel->setCurrentIndex(step.level);
                    emit ui_->ComboBoxLevel->activated(step.level);
                    break;
                case cases::Step::Kind::Undo:
                    ui_->tree->setFocus(Qt::MouseFocusReason);
                    QTest::keyClick(ui_->tree, Qt::Key_Z, Qt::ControlModifier);
                    break;
                case cases::Step::Kind::Redo:
                    ui_->tree->setFocus(Qt::MouseFocusReason);
                    QTest::keyClick(ui_->tree, Qt::Key_Y, Qt::ControlModifier);
                    break;
                case cases::Step::Kind::Save:
                    QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
                    break;
                }
            }
            QVERIFY2(ReadFile(save) == c.file, name);
            const QStringList lines = ui_->MemoLog->Lines();
            QVERIFY2(!lines.isEmpty() && lines[0].startsWith(QStringLiteral("Opened file \"")),
                     name);
            QVERIFY2(static_cast<std::size_t>(lines.size()) == c.log.size() + 1,
                     qPrintable(name + ": " + lines.join(QStringLiteral(" / "))));
            for (std::size_t i = 0; i < c.log.size(); ++i) {
                const QString shown = lines[static_cast<int>(i) + 1];
                QVERIFY2(cases::LineMatches(c.log[i], shown.toStdString()),
                         qPrintable(name + ": " + QString::fromStdString(c.log[i]) +
                                    QStringLiteral(" / ") + shown));
                QVERIFY2(LineIsBold(static_cast<int>(i) + 1) == c.bold[i], qPrintable(shown));
            }
            QVERIFY2(w_->HasUnsavedChanges() == c.unsaved, name);
            // Qt draws the mark where the title holds "[*]".
            QVERIFY2(w_->windowTitle() ==
                         QStringLiteral("slot.sav[*] - Velmoria Saved Game Editor"),
                     qPrintable(w_->windowTitle()));
            QVERIFY2(w_->isWindowModified() == c.unsaved, name);
            QVERIFY2(seam_->errors.empty(), name);
        }
    }
};

QTEST_MAIN(EditCasesTest)
#include "EditCasesTest.moc"
