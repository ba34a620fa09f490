// The tree's filter box in the real window: typing narrows the tree and
// counts, a table with a matching entry stays, clearing brings the whole
// tree back with the selection kept, and an edit made while filtered writes
// what it writes unfiltered. Driven with keys and clicks on the offscreen
// platform.

#include "tests/support/SaveBuilder.h"
#include "tests/support/WindowFixture.h"

#include <QApplication>
#include <QFile>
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
    static const std::vector<std::string> entries = {
        "first.entry|7",            // 0
        "movie|Intro",              // 1
        "Table|saved.Global",       // 2
        "saved.Global.rank|3",      // 3
        "saved.Global.dartLives|5", // 4
        "Table|saved.Other",        // 5
        "other.a|1",                // 6
        "other.b|rank",             // 7
    };
    return entries;
}

using Nodes = std::vector<NodeId>;

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Nodes)

class FilterTest : public QObject, protected WindowFixture {
    Q_OBJECT

private:
    QString save_;

    QLineEdit* filterText() const { return Control<QLineEdit>(*w_, "FilterText"); }
    QString Count() const { return Control<QLabel>(*w_, "FilterCount")->text(); }

    // The filter box, reached as a player does: Ctrl+F, then a click.
    void OpenFilter() {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w_.get(),
                        Qt::Key_F, Qt::ControlModifier);
        QVERIFY(filterText()->isVisible());
        QTest::mouseClick(filterText(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), filterText());
    }
    static void TypeInto(QWidget* box, const QString& text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    void Filter(const QString& text) {
        OpenFilter();
        filterText()->selectAll();
        QTest::keyClick(filterText(), Qt::Key_Backspace);
        TypeInto(filterText(), text);
    }
    void ClearFilter() {
        QTest::mouseClick(filterText(), Qt::LeftButton);
        filterText()->selectAll();
        QTest::keyClick(filterText(), Qt::Key_Backspace);
    }
    // The rows the view shows, a table's children only when it is open.
    Nodes ShownNodes() const {
        const EntryTreeModel* m = w_->TreeModel();
        Nodes shown;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex top = m->index(r, 0);
            shown.push_back(m->NodeOf(top));
            if (ui_->tree->isExpanded(top)) {
                for (int c = 0; c < m->rowCount(top); ++c) {
                    shown.push_back(m->NodeOf(m->index(c, 0, top)));
                }
            }
        }
        return shown;
    }
    void ClickNode(NodeId k) {
        const QModelIndex index = w_->TreeModel()->IndexOf(k);
        QVERIFY(index.isValid());
        if (index.parent().isValid()) {
            ui_->tree->expand(index.parent());
        }
        ui_->tree->scrollTo(index);
        QTest::mouseClick(ui_->tree->viewport(), Qt::LeftButton, {},
                          ui_->tree->visualRect(index).center());
        QCOMPARE(w_->FocusedNode(), k);
    }
    void ChangeValue(NodeId k, const QString& text) {
        ClickNode(k);
        QTest::mouseClick(ui_->EditData, Qt::LeftButton);
        ui_->EditData->selectAll();
        TypeInto(ui_->EditData, text);
        ui_->tree->setFocus(Qt::MouseFocusReason);
    }
    void OpenSave(const QString& path) {
        seam_->openAnswers << path;
        QTest::mouseClick(ui_->btnOpen, Qt::LeftButton);
        ui_->tree->setFocus(Qt::OtherFocusReason);
    }

private slots:
    void init() {
        QVERIFY(MakeWindow(""));
        save_ = WriteInto(QStringLiteral("fixture.sav"),
                          SaveBytes(Join(Header("MySave", "CABH"), Entries())));
        OpenSave(save_);
        QCOMPARE(w_->Document().Tree().Count(), Entries().size());
    }
    void cleanup() {
        seam_->changesAnswer = SaveChangesAnswer::Discard;
        DropWindow();
    }

    void theBoxCarriesItsName() {
        OpenFilter();
        QCOMPARE(filterText()->accessibleName(), QStringLiteral("Filter"));
        QCOMPARE(filterText()->placeholderText(), QStringLiteral("Filter"));
        QVERIFY(!filterText()->toolTip().isEmpty());
        // In the find box's row, over the tree: the tree keeps its place.
        const QWidget* bar = Control<QWidget>(*w_, "FindBar");
        QVERIFY(ui_->tree->geometry().contains(bar->geometry()));
        QVERIFY(bar->geometry().contains(
            QRect(filterText()->mapTo(w_.get(), QPoint(0, 0)), filterText()->size())));
    }

    // Each table shown is opened, so its matching entries show at once.
    void typingNarrowsAndCounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Nodes>("shown");
        QTest::addColumn<QString>("count");
        QTest::addRow("a child's name keeps its table")
            << QStringLiteral("DART") << Nodes{2, 4} << QStringLiteral("1 of 8 entries");
        QTest::addRow("names and values, case ignored")
            << QStringLiteral("Rank") << Nodes{2, 3, 5, 7} << QStringLiteral("2 of 8 entries");
        QTest::addRow("a value at the top level")
            << QStringLiteral("intro") << Nodes{1} << QStringLiteral("1 of 8 entries");
        QTest::addRow("a table and its matching children")
            << QStringLiteral("other") << Nodes{5, 6, 7} << QStringLiteral("3 of 8 entries");
        QTest::addRow("nothing matches")
            << QStringLiteral("zzz") << Nodes{} << QStringLiteral("0 of 8 entries");
        QTest::addRow("a character no save holds")
            << QStringLiteral("rank\u4e00") << Nodes{} << QStringLiteral("0 of 8 entries");
    }
    void typingNarrowsAndCounts() {
        QFETCH(QString, text);
        QFETCH(Nodes, shown);
        QFETCH(QString, count);
        Filter(text);
        QCOMPARE(filterText()->text(), text);
        QCOMPARE(ShownNodes(), shown);
        QCOMPARE(Count(), count);
        QCOMPARE(QApplication::focusWidget(), filterText()); // typing goes on in the box
    }

    void clearingKeepsTheSelection() {
        ClickNode(4);
        Filter(QStringLiteral("other"));
        // Hidden: nothing is selected, and the value box takes no typing.
        QCOMPARE(w_->FocusedNode(), kNoNode);
        QVERIFY(!ui_->EditData->isEnabled());
        ClearFilter();
        QCOMPARE(Count(), QString());
        QCOMPARE(w_->TreeModel()->rowCount(), 4);
        QCOMPARE(w_->FocusedNode(), NodeId(4));
        QVERIFY(ui_->tree->isExpanded(w_->TreeModel()->IndexOf(2)));
        QCOMPARE(ui_->EditData->text(), QStringLiteral("5"));
        QVERIFY(ui_->EditData->isEnabled());
    }

    void anEntryChosenWhileFilteredStaysOnceCleared() {
        ClickNode(0);
        Filter(QStringLiteral("other"));
        ClickNode(6);
        ClearFilter();
        QCOMPARE(w_->FocusedNode(), NodeId(6));
        QCOMPARE(ui_->EditData->text(), QStringLiteral("1"));
        // Closing the find box's row clears the filter too.
        Filter(QStringLiteral("first"));
        QCOMPARE(ShownNodes(), Nodes{0});
        QTest::mouseClick(Control<QToolButton>(*w_, "FindClose"), Qt::LeftButton);
        QCOMPARE(filterText()->text(), QString());
        QCOMPARE(w_->TreeModel()->rowCount(), 4);
        QCOMPARE(w_->FocusedNode(), NodeId(6));
    }

    // Find goes on over the whole save: an entry it finds that the filter
    // hides is shown, the filter given up.
    void findShowsAnEntryTheFilterHides() {
        Filter(QStringLiteral("other"));
        QCOMPARE(ShownNodes(), (Nodes{5, 6, 7}));
        auto* findText = Control<QLineEdit>(*w_, "FindText");
        QTest::mouseClick(findText, Qt::LeftButton);
        TypeInto(findText, QStringLiteral("dart"));
        QCOMPARE(w_->FocusedNode(), NodeId(4));
        QCOMPARE(ui_->EditData->text(), QStringLiteral("5"));
        QCOMPARE(filterText()->text(), QString());
        QCOMPARE(w_->TreeModel()->rowCount(), 4);
        // Found again within the filter, it stays.
        Filter(QStringLiteral("saved"));
        QTest::mouseClick(findText, Qt::LeftButton);
        findText->selectAll();
        TypeInto(findText, QStringLiteral("rank"));
        QCOMPARE(w_->FocusedNode(), NodeId(3));
        QCOMPARE(filterText()->text(), QStringLiteral("saved"));
    }

    // The same edit, once through the filtered tree and once through the
    // whole tree, writes the same file.
    void anEditWhileFilteredWritesTheSameBytes() {
        const QByteArray before = FileBytes(save_);
        Filter(QStringLiteral("dart"));
        ChangeValue(4, QStringLiteral("9"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QVERIFY(!w_->HasUnsavedChanges());
        const QByteArray filtered = FileBytes(save_);
        QVERIFY(filtered != before);
        QCOMPARE(ShownNodes(), (Nodes{2, 4})); // still filtered after the save

        const QString other = WriteInto(QStringLiteral("other.sav"), before.toStdString());
        OpenSave(other);
        QCOMPARE(filterText()->text(), QString()); // another save: no filter
        ChangeValue(4, QStringLiteral("9"));
        QTest::mouseClick(ui_->btnSave, Qt::LeftButton);
        QCOMPARE(FileBytes(other), filtered);
    }

    void openingAnotherSaveDropsTheFilter() {
        Filter(QStringLiteral("rank"));
        QCOMPARE(Count(), QStringLiteral("2 of 8 entries"));
        OpenSave(WriteInto(QStringLiteral("small.sav"),
                           SaveBytes(Join(Header("Small", "CABH"), {"a|1", "b|2"}))));
        QCOMPARE(filterText()->text(), QString());
        QCOMPARE(Count(), QString());
        QCOMPARE(ShownNodes(), (Nodes{0, 1}));
    }

    // At a million entries: the count is checked against a plain search of
    // the lines the test wrote, the kept entry is selected once cleared.
    void aMillionEntries() {
        constexpr int kCount = 1000000;
        std::vector<std::string> entries;
        entries.reserve(kCount + 1);
        entries.push_back("Table|big.table");
        int holding = 0;
        for (int i = 0; i < kCount; ++i) {
            std::string line = "e." + std::to_string(i) + "|" + std::to_string(i % 7);
            if (line.find("99999") != std::string::npos) {
                ++holding;
            }
            entries.push_back(std::move(line));
        }
        OpenSave(WriteInto(QStringLiteral("million.sav"),
                           SaveBytes(Join(Header("Big", "CABH"), entries))));
        QCOMPARE(w_->Document().Tree().Count(), entries.size());
        ClickNode(500001); // e.500000
        Filter(QStringLiteral("99999"));
        QCOMPARE(Count(), QStringLiteral("%1 of %2 entries").arg(holding).arg(kCount + 1));
        const Nodes shown = ShownNodes();
        QCOMPARE(shown.size(), std::size_t(holding) + 1); // the table opened, and its matches
        QCOMPARE(shown.front(), NodeId(0));
        QCOMPARE(w_->Document().Tree().Name(shown.back()), std::string_view("e.999999"));
        ClickNode(shown[1]);
        const NodeId chosen = shown[1];
        ClearFilter();
        QCOMPARE(w_->TreeModel()->rowCount(w_->TreeModel()->IndexOf(0)), kCount);
        QCOMPARE(w_->FocusedNode(), chosen);
        // Every entry holds "e.": too many rows to open the table for.
        Filter(QStringLiteral("E."));
        QCOMPARE(Count(), QStringLiteral("%1 of %2 entries").arg(kCount).arg(kCount + 1));
        QCOMPARE(w_->TreeModel()->rowCount(w_->TreeModel()->IndexOf(0)), kCount);
        QCOMPARE(w_->FocusedNode(), chosen);
    }
};

QTEST_MAIN(FilterTest)
#include "FilterTest.moc"
