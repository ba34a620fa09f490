#pragma once
// The entry tree as a Qt item model. A save may hold a million entries, so
// no object is made per row: an index carries only its row and, for a child,
// its parent's row + 1 as internal id (0 marks a top-level row). Column 0
// is the entry's name, column 1 its value as session/ValueColumnText.h
// decides it, made only when a row is drawn. While a filter is set, the
// rows are those of its node list (in document order, a table's shown
// children right after it) and the rows are positions in that list: still
// nothing per row beyond the node numbers the filter found.

#include "document/EntryTree.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <array>
#include <cstdint>
#include <vector>

namespace velmoria {

class EntryTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit EntryTreeModel(QObject* parent = nullptr);

    // The tree must outlive the model or be replaced with nullptr first.
    // Changes to the tree's shape go between BeginReplace and EndReplace.
    void SetTree(const EntryTree* tree);
    void BeginReplace();
    void EndReplace();
    static constexpr int kNameColumn = 0;
    static constexpr int kValueColumn = 1;

    // Shows only these nodes (tasks/EntryFilter.h's Rows(): document order,
    // each child's table among them); ClearFilter shows the whole tree
    // again. A new tree (SetTree, BeginReplace) drops the filter and says so.
    void SetFilter(std::vector<NodeId> rows);
    void ClearFilter();
    bool Filtered() const { return filtered_; }
    const EntryTree* Tree() const { return tree_; }

    // The node's name, icon or value may have changed.
    void NodeChanged(NodeId k);

    NodeId NodeOf(const QModelIndex& index) const;
    // The index of k's name; its value is IndexOf(k).siblingAtColumn(kValueColumn).
    QModelIndex IndexOf(NodeId k) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The tree was replaced while a filter was set; the whole tree shows.
    void filterDropped();

private:
    // Filtered: the top-level row's node, its child count and a child's node.
    NodeId TopNode(std::size_t row) const;
    std::size_t ChildRows(std::size_t topRow) const;
    std::size_t TopRows() const;
    // Drops the filter inside a reset; true when one was set.
    bool DropFilter();

    const EntryTree* tree_ = nullptr;
    bool filtered_ = false;
    std::vector<NodeId> rows_;
    // The positions in rows_ of its top-level nodes.
    std::vector<std::uint32_t> top_;
    bool replacing_ = false;
    std::array<QIcon, 3> icons_;
};

} // namespace velmoria
