// The item model over the entry tree: Qt's own model checker on fixtures,
// and the mapping between indexes and nodes.

#include "window/EntryTreeModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

using namespace velmoria;

// These declarations let the std::vector types serve as QTest data columns read back with QFETCH.
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::vector<NodeId>)

class EntryTreeModelTest : public QObject {
    Q_OBJECT

private slots:
    void modelChecker_data() {
        QTest::addColumn<std::vector<std::string>>("lines");
        QTest::newRow("plain, then tables") << std::vector<std::string>{
            "R1|1", "R2", "Table|T1", "c1|1", "c2|2", "Table|T2", "d1|1", "d2|2"};
        QTest::newRow("tables in a row") << std::vector<std::string>{"Table|a", "Table|b", "x|1"};
        QTest::newRow("no tables") << std::vector<std::string>{"a|1", "b", "c|"};
        QTest::newRow("empty") << std::vector<std::string>{};
    }
    // The tester is attached before any change, so it checks every signal the model sends. The
    // same tree object is rebuilt while the model still points at it; setting a null tree must
    // leave no rows.
    void modelChecker() {
        QFETCH(std::vector<std::string>, lines);
        EntryTree tree;
        EntryTreeModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.BeginReplace();
        tree.Build(lines);
        model.SetTree(&tree);
        model.EndReplace();
        model.BeginReplace();
        tree.Build(std::vector<std::string>{"Table|again", "z|9"});
        model.EndReplace();
        model.NodeChanged(1);
        model.SetTree(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }

    // The nodes are numbered in line order, so R1 is 0 and d2 is 7. The top-level rows are R1, R2,
    // T1 and T2, giving 4, and row 2 is T1 with two children.
    void indexesMapToNodes() {
        EntryTree tree;
        tree.Build({"R1|1", "R2", "Table|T1", "c1|1", "c2|2", "Table|T2", "d1|1", "d2|2"});
        EntryTreeModel model;
        model.SetTree(&tree);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.rowCount(model.index(2, 0)), 2);
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QVERIFY(!model.hasChildren(model.index(1, 0)));
        QVERIFY(model.hasChildren(model.index(3, 0)));
        for (NodeId k = 0; k < tree.Count(); ++k) {
            const QModelIndex i = model.IndexOf(k);
            QVERIFY(i.isValid());
            QCOMPARE(model.NodeOf(i), k);
            QCOMPARE(i.data().toString(), QString::fromLatin1(tree.Name(k)));
            // No object per row: a top-level row carries 0, a child its
            // parent's row + 1.
            const NodeId parent = tree.Parent(k);
            // Worked example: d2's parent T2 is at position 3, so d2's id is 4, while R1's id is
            // 0.
            QCOMPARE(i.internalId(),
                     parent == kNoNode ? quintptr{0} : quintptr{tree.Position(parent)} + 1);
            QCOMPARE(i.row(), static_cast<int>(tree.Position(k)));
            // Every node that is not a table is flagged as never having children, and tables never
            // are, even when they have no children.
            QCOMPARE(model.flags(i).testFlag(Qt::ItemNeverHasChildren), !tree.IsTable(k));
        }
        QCOMPARE(model.index(1, 0, model.index(3, 0)).data().toString(), QStringLiteral("d2"));
        QCOMPARE(model.NodeOf(model.index(1, 0, model.index(3, 0))), NodeId{7});
        // Row 4 is past the last top-level row, and T1 has only rows 0 and 1.
        QVERIFY(!model.index(4, 0).isValid());
        QVERIFY(!model.index(2, 0, model.index(2, 0)).isValid());
        // Only two levels exist, so a child's child is invalid.
        QVERIFY(!model.index(0, 0, model.index(0, 0, model.index(2, 0))).isValid());
        // An invalid index maps to kNoNode, and an unknown node such as 99 maps to an invalid
        // index.
        QCOMPARE(model.NodeOf({}), kNoNode);
        QCOMPARE(model.IndexOf(99), QModelIndex());
    }

    // Filtered, the rows are the filter's nodes and nothing else, each under
    // its own table, walked in document order; the whole tree comes back.
    void filteredRowsAreTheFiltersNodes_data() {
        // Each row lists its nodes in document order with a table before its children, because the
        // walk below must reproduce the list exactly.
        QTest::addColumn<std::vector<NodeId>>("rows");
        // 0 R1, 1 R2, 2 T1: 3 c1, 4 c2; 5 T2: 6 d1, 7 d2
        QTest::newRow("one child under its table") << std::vector<NodeId>{2, 4};
        QTest::newRow("a top-level entry and a whole table") << std::vector<NodeId>{0, 5, 6, 7};
        QTest::newRow("a table without its children") << std::vector<NodeId>{5};
        QTest::newRow("the last child of each table") << std::vector<NodeId>{1, 2, 4, 5, 7};
        QTest::newRow("nothing") << std::vector<NodeId>{};
    }
    // A filtered table shows only the children in the filter: for {2, 4}, T1 shows the single
    // child c2 at row 0, and for {5}, T2 shows no children.
    void filteredRowsAreTheFiltersNodes() {
        QFETCH(std::vector<NodeId>, rows);
        EntryTree tree;
        tree.Build({"R1|1", "R2", "Table|T1", "c1|1", "c2|2", "Table|T2", "d1|1", "d2|2"});
        EntryTreeModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetTree(&tree);
        model.SetFilter(rows);
        QVERIFY(model.Filtered());
        std::vector<NodeId> walked;
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex top = model.index(r, 0);
            walked.push_back(model.NodeOf(top));
            QCOMPARE(top.data().toString(), QString::fromLatin1(tree.Name(walked.back())));
            for (int c = 0; c < model.rowCount(top); ++c) {
                const QModelIndex child = model.index(c, 0, top);
                QCOMPARE(child.parent(), top);
                walked.push_back(model.NodeOf(child));
                QCOMPARE(tree.Parent(walked.back()), model.NodeOf(top));
            }
        }
        QCOMPARE(walked, rows);
        // Nodes left out of the filter must have no index, and the nodes shown keep their real
        // parent.
        for (NodeId k = 0; k < tree.Count(); ++k) {
            const bool shown = std::find(rows.begin(), rows.end(), k) != rows.end();
            const QModelIndex i = model.IndexOf(k);
            QCOMPARE(i.isValid(), shown);
            if (shown) {
                QCOMPARE(model.NodeOf(i), k);
                QCOMPARE(i.parent(), model.IndexOf(tree.Parent(k)));
            }
        }
        // Clearing the filter brings back all 4 top-level rows and the original mapping of d2 to
        // node 7.
        model.ClearFilter();
        QVERIFY(!model.Filtered());
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.NodeOf(model.index(1, 0, model.index(3, 0))), NodeId{7});
    }

    // The filter's node numbers are the old tree's: a new one drops them.
    void aNewTreeDropsTheFilter() {
        EntryTree tree;
        tree.Build({"R1|1", "Table|T1", "c1|1"});
        EntryTreeModel model;
        model.SetTree(&tree);
        // filterDropped is emitted only when a filter is active at the moment the tree is replaced
        // or removed.
        QSignalSpy dropped(&model, &EntryTreeModel::filterDropped);
        model.BeginReplace(); // no filter: nothing to say
        model.EndReplace();
        QCOMPARE(dropped.count(), 0);
        model.SetFilter({1, 2});
        model.BeginReplace();
        tree.Build({"a|1"});
        model.EndReplace();
        // After the rebuild the tree has a single entry, so the old filter's node numbers no
        // longer fit; the filter is gone and one row shows.
        QCOMPARE(dropped.count(), 1);
        QVERIFY(!model.Filtered());
        QCOMPARE(model.rowCount(), 1);
        model.SetFilter({0});
        model.SetTree(nullptr);
        // Removing the tree while a filter is set counts as a second drop.
        QCOMPARE(dropped.count(), 2);
        QCOMPARE(model.rowCount(), 0);
    }

    // The two columns share one node per row: column 1 maps to the same node and parent as column
    // 0.
    void valueColumnIsTheSameNode() {
        EntryTree tree;
        tree.Build({"R1|1", "R2", "Table|T1", "c1|a", "c2|"});
        EntryTreeModel model;
        model.SetTree(&tree);
        QCOMPARE(model.columnCount(), 2);
        for (NodeId k = 0; k < tree.Count(); ++k) {
            const QModelIndex value =
                model.IndexOf(k).siblingAtColumn(EntryTreeModel::kValueColumn);
            QVERIFY(value.isValid());
            QCOMPARE(model.NodeOf(value), k);
            QCOMPARE(value.parent(), model.IndexOf(k).parent());
            // Children hang under the name column alone.
            QCOMPARE(model.rowCount(value), 0);
        }
        // c1's value is "a". T1 is a table and shows no value, just like an entry with an empty
        // value.
        QCOMPARE(model.IndexOf(3).siblingAtColumn(1).data().toString(), QStringLiteral("a"));
        QCOMPARE(model.IndexOf(2).siblingAtColumn(1).data().toString(), QString());
        // Only columns 0 and 1 exist. There is no vertical header.
        QVERIFY(!model.index(0, 2).isValid());
        QVERIFY(!model.index(0, -1).isValid());
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    }

    void namesShowEveryByte() {
        EntryTree tree;
        tree.Build({std::string("caf\xE9\x80\x81|1")});
        EntryTreeModel model;
        model.SetTree(&tree);
        // Each byte of the name shows as exactly one character, including the two bytes that are
        // not valid UTF-8.
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("caf\u00E9\u20AC\u0081"));
    }

    // An icon's cache key identifies the icon, so equal keys mean the same icon. The movie entry
    // gets a different icon from k even though it has a value.
    void iconFollowsTheKind() {
        EntryTree tree;
        tree.Build({"k|5", "movie|x", "Table|t", "c|1"});
        EntryTreeModel model;
        model.SetTree(&tree);
        auto key = [&](NodeId k) {
            return model.IndexOf(k).data(Qt::DecorationRole).value<QIcon>().cacheKey();
        };
        QVERIFY(key(0) != key(1));
        QVERIFY(key(0) != key(2));
        QCOMPARE(key(3), key(0)); // valued and child share the purple ball
        // The model reads the tree live, so changing the value with no notification still changes
        // the icon on the next data call.
        tree.SetValue(0, "");
        QCOMPARE(key(0), key(1)); // now a top-level entry without a value
    }
};

// QTEST_MAIN builds the test application and runs each private slot in turn.
QTEST_MAIN(EntryTreeModelTest)
#include "EntryTreeModelTest.moc"
