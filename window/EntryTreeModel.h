#pragma once
// The entry tree as a Qt item model. A save may hold a million entries, so
// no object is made per row: an index carries only its row and, for a child,
// its parent's row + 1 as internal id (0 marks a top-level row). Column 0
// is the entry's name, column 1 its value as session/ValueColumnText.h
// decides it, made only when a row is drawn.

#include "document/EntryTree.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <array>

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

private:
    const EntryTree* tree_ = nullptr;
    bool replacing_ = false;
    std::array<QIcon, 3> icons_;
};

} // namespace velmoria
