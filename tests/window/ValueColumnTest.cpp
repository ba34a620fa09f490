// The tree's value column in the real window: what each row shows there, the
// header that names it, and the row shown anew after an edit, its undo and
// its redo. The text itself is decided in session/ValueColumnText.h and
// tested there; here, that the window shows it where and when it should.

#include "session/ValueColumnText.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/WindowFixture.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

using namespace velmoria;
using namespace velmoria::testing;

namespace {

// Node numbers in document order beside each line.
std::vector<std::string> Entries() {
    return {
        "first.entry|7",                                   // 0
        "movie|intro",                                     // 1 never carries a value
        "Table|saved.Global",                              // 2
        "saved.Global.rank|3",                             // 3
        "saved.Global.note|a\tb" + std::string(200, 'x'),  // 4 long, with a tab
        std::string("saved.Global.sign|caf\xE9 \x80\x81"), // 5 the code page's own bytes
        "saved.Global.empty|",                             // 6 no value
    };
}

} // namespace

class ValueColumnTest : public QObject, protected WindowFixture {
    Q_OBJECT

private:
    QTreeView* tree() const { return ui_->tree; }
    QModelIndex ValueIndex(NodeId k) const {
        return w_->TreeModel()->IndexOf(k).siblingAtColumn(EntryTreeModel::kValueColumn);
    }
    // Whether anything is drawn in the node's value cell, read back from
    // the view as it paints itself.
    bool Inked(NodeId k) {
        const QModelIndex index = ValueIndex(k);
        tree()->scrollTo(index);
        const QRect cell = tree()->visualRect(index);
        if (!cell.isValid()) {
            return false;
        }
        const QImage shown = tree()->viewport()->grab().toImage();
        // Inside the cell's edges, where the focus frame of a current row runs.
        const QRect inside = cell.adjusted(2, 2, -2, -2);
        const QRgb ground = shown.pixel(inside.right(), inside.top());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (shown.pixel(x, y) != ground) {
                    return true;
                }
            }
        }
        return false;
    }
    static void TypeInto(QWidget* box, const QString& text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    void ClickNode(NodeId k) {
        const QModelIndex index = w_->TreeModel()->IndexOf(k);
        if (index.parent().isValid()) {
            tree()->expand(index.parent());
        }
        tree()->scrollTo(index);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                          tree()->visualRect(index).center());
        QCOMPARE(w_->FocusedNode(), k);
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : w_.get(), key, modifiers);
    }

private slots:
    void init() {
        QVERIFY(MakeWindow(""));
        const QString save = WriteInto(QStringLiteral("values.sav"),
                                       SaveBytes(Join(Header("Slot", "CABH"), Entries())));
        seam_->openAnswers << save;
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        QCOMPARE(w_->Document().Tree().Count(), Entries().size());
        tree()->expand(w_->TreeModel()->IndexOf(2));
    }
    void cleanup() {
        seam_->changesAnswer = SaveChangesAnswer::Discard;
        DropWindow();
    }

    void headerNamesBothColumns() {
        QHeaderView* header = tree()->header();
        QVERIFY(header->isVisible());
        QCOMPARE(header->count(), 2);
        // Inside the tree's own rectangle, which stays as designed.
        QVERIFY(tree()->rect().contains(header->geometry()));
        QCOMPARE(header->sectionSize(0), kNameColumnDesignWidth);
        QCOMPARE(header->sectionViewportPosition(1), kNameColumnDesignWidth);
        // The value column reaches the viewport's right edge: nothing to
        // scroll across at the design size.
        QCOMPARE(header->sectionViewportPosition(1) + header->sectionSize(1),
                 tree()->viewport()->width());
        // What a screen reader is told of the columns.
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(tree());
        QVERIFY(view != nullptr);
        QAccessibleTableInterface* table = view->tableInterface();
        QVERIFY(table != nullptr);
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->columnDescription(0), QStringLiteral("Name"));
        QCOMPARE(table->columnDescription(1), QStringLiteral("Value"));
    }

    void widenedNameColumnStaysForTheNextSave() {
        QHeaderView* header = tree()->header();
        // The divider dragged: the value column gives up what the names take.
        header->resizeSection(0, 300);
        QCOMPARE(header->sectionSize(1), tree()->viewport()->width() - 300);
        seam_->openAnswers << WriteInto(QStringLiteral("other.sav"),
                                        SaveBytes(Join(Header("Other", "CABH"), {"k|v"})));
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        QCOMPARE(w_->Document().Tree().Count(), std::size_t{1});
        QCOMPARE(header->sectionSize(0), 300);
        QCOMPARE(w_->TreeModel()->IndexOf(0).siblingAtColumn(1).data().toString(),
                 QStringLiteral("v"));
    }

    void eachRowShowsItsValue_data() {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("a top-level value") << 0 << "first.entry"
                                           << "7";
        QTest::newRow("valueless prefix") << 1 << "movie|intro"
                                          << "";
        QTest::newRow("a table") << 2 << "saved.Global"
                                 << "";
        QTest::newRow("a child's value") << 3 << "saved.Global.rank"
                                         << "3";
        QTest::newRow("a long value's start")
            << 4 << "saved.Global.note"
            << QStringLiteral("a\\tb") +
                   QString(static_cast<qsizetype>(kValueColumnCharacters) - 3, QLatin1Char('x')) +
                   QStringLiteral("\u2026");
        QTest::newRow("code page bytes")
            << 5 << "saved.Global.sign" << QStringLiteral("caf\u00E9 \u20AC\\x81");
        QTest::newRow("an empty value") << 6 << "saved.Global.empty|"
                                        << "";
    }
    void eachRowShowsItsValue() {
        QFETCH(int, node);
        QFETCH(QString, name);
        QFETCH(QString, value);
        const auto k = static_cast<NodeId>(node);
        QCOMPARE(w_->TreeModel()->IndexOf(k).data().toString(), name);
        QCOMPARE(ValueIndex(k).data().toString(), value);
        // Only the name carries the row's picture.
        QVERIFY(ValueIndex(k).data(Qt::DecorationRole).isNull());
        QCOMPARE(Inked(k), !value.isEmpty());
    }

    void editUndoAndRedoShowInTheColumn() {
        ClickNode(3);
        QTest::mouseClick(ui_->EditData, Qt::LeftButton);
        ui_->EditData->selectAll();
        TypeInto(ui_->EditData, QStringLiteral("12"));
        QSignalSpy changed(w_->TreeModel(), &QAbstractItemModel::dataChanged);
        // Another row selected, so the changed one is drawn as any row is.
        ClickNode(0);
        struct Step {
            const char* what;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char* shown;
        };
        const Step steps[] = {
            {"edited", Qt::Key_unknown, Qt::NoModifier, "12"},
            {"undone", Qt::Key_Z, Qt::ControlModifier, "3"},
            {"redone", Qt::Key_Y, Qt::ControlModifier, "12"},
        };
        for (const Step& step : steps) {
            if (step.key != Qt::Key_unknown) {
                ClickNode(0);
                changed.clear();
                Press(step.key, step.modifiers);
            }
            QCOMPARE(ValueIndex(3).data().toString(), QString::fromLatin1(step.shown));
            // The view is told the value cell changed, which is what
            // repaints it: a change told for the name alone leaves the
            // old value on the screen.
            const QModelIndex cell = ValueIndex(3);
            bool told = false;
            for (const QList<QVariant>& signal : changed) {
                const auto from = signal[0].value<QModelIndex>();
                const auto to = signal[1].value<QModelIndex>();
                told = told || (from.parent() == cell.parent() && from.row() <= cell.row() &&
                                to.row() >= cell.row() && from.column() <= cell.column() &&
                                to.column() >= cell.column());
            }
            QVERIFY2(told, step.what);
        }
    }
};

QTEST_MAIN(ValueColumnTest)
#include "ValueColumnTest.moc"
