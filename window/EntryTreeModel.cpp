/*
 * Serves the entry tree to Qt views without building an object per row. An index's internal id is
 * 0 for a top-level row and parent row + 1 for a child, so NodeOf and IndexOf map between indexes
 * and node numbers by arithmetic. When a filter is set, rows_ holds the shown nodes in ascending
 * document order, and top_ holds the positions of its top-level nodes. Every row lookup then reads
 * these two vectors. Tree and filter changes go through model resets, and a new tree always drops
 * the filter.
 */
#include "window/EntryTreeModel.h"

#include "session/ValueColumnText.h"
#include "window/Cp1252Text.h"

#include <algorithm>

namespace velmoria {

EntryTreeModel::EntryTreeModel(QObject* parent) : QAbstractItemModel(parent) {
    // Index = EntryKind.
    icons_[0] = QIcon(QStringLiteral(":/images/tree-table.png"));
    icons_[1] = QIcon(QStringLiteral(":/images/tree-valued.png"));
    icons_[2] = QIcon(QStringLiteral(":/images/tree-plain.png"));
}

void EntryTreeModel::SetTree(const EntryTree* tree) {
    // During BeginReplace the reset is already open, and only the pointer is swapped here.
    if (replacing_) {
        tree_ = tree; // EndReplace tells the views
        return;
    }
    beginResetModel();
    tree_ = tree;
    const bool dropped = DropFilter();
    endResetModel();
    // filterDropped is emitted after endResetModel, so its listeners see the finished model.
    if (dropped) {
        emit filterDropped();
    }
}

void EntryTreeModel::BeginReplace() {
    // A repeated BeginReplace opens no second reset, which keeps exactly one endResetModel for it.
    if (!replacing_) {
        replacing_ = true;
        beginResetModel();
        // The node numbers belong to the tree being replaced.
        if (DropFilter()) {
            emit filterDropped();
        }
    }
}

void EntryTreeModel::SetFilter(std::vector<NodeId> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    top_.clear();
    if (tree_ != nullptr) {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // The list is cut at the first node the tree does not hold. For example, with Count
            // 10, rows {2,3,12,4} become {2,3}.
            if (rows_[i] >= tree_->Count()) {
                rows_.resize(i); // not of this tree: shown no further
                break;
            }
            if (tree_->Parent(rows_[i]) == kNoNode) {
                // For example, with rows {0,1,2,5} where 0 and 5 are top-level, top_ becomes
                // {0,3}.
                top_.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    filtered_ = true;
    endResetModel();
}

void EntryTreeModel::ClearFilter() {
    // Without a filter, no reset is made, so views keep their expansion and selection.
    if (!filtered_) {
        return;
    }
    beginResetModel();
    DropFilter();
    endResetModel();
}

bool EntryTreeModel::DropFilter() {
    const bool was = filtered_;
    filtered_ = false;
    // Freed, not kept: a filter of millions of entries holds tens of megabytes.
    std::vector<NodeId>().swap(rows_);
    std::vector<std::uint32_t>().swap(top_);
    return was;
}

std::size_t EntryTreeModel::TopRows() const {
    // Callers check tree_ for null before asking.
    return filtered_ ? top_.size() : tree_->TopLevelCount();
}

NodeId EntryTreeModel::TopNode(std::size_t row) const {
    return filtered_ ? rows_[top_[row]] : tree_->TopLevelNode(row);
}

std::size_t EntryTreeModel::ChildRows(std::size_t topRow) const {
    if (!filtered_) {
        return tree_->ChildCount(tree_->TopLevelNode(topRow));
    }
    // Between one top-level row and the next lie only the first's children.
    const std::size_t next = topRow + 1 < top_.size() ? top_[topRow + 1] : rows_.size();
    // For example, with top_ {0,3} and six rows, top row 0 has 3-0-1 = 2 children and top row 1
    // has 6-3-1 = 2.
    return next - top_[topRow] - 1;
}

void EntryTreeModel::EndReplace() {
    if (replacing_) {
        replacing_ = false;
        endResetModel();
    }
}

void EntryTreeModel::NodeChanged(NodeId k) {
    const QModelIndex i = IndexOf(k);
    if (i.isValid()) {
        // The change spans both columns of the row, because the name, icon and value may each have
        // changed.
        emit dataChanged(i, i.siblingAtColumn(kValueColumn), {Qt::DisplayRole, Qt::DecorationRole});
    }
}

NodeId EntryTreeModel::NodeOf(const QModelIndex& index) const {
    if (tree_ == nullptr || !index.isValid() || index.model() != this) {
        return kNoNode;
    }
    const auto row = static_cast<std::size_t>(index.row());
    const quintptr id = index.internalId();
    if (id == 0) {
        return TopNode(row);
    }
    const auto topRow = static_cast<std::size_t>(id - 1);
    if (filtered_) {
        // A child's node follows its table in rows_. For example, with top_ {0,3}, child row 1 of
        // top row 1 is rows_[3+1+1] = rows_[5].
        return rows_[top_[topRow] + 1 + row];
    }
    return tree_->Child(tree_->TopLevelNode(topRow), row);
}

QModelIndex EntryTreeModel::IndexOf(NodeId k) const {
    if (tree_ == nullptr || k >= tree_->Count()) {
        return {};
    }
    const NodeId parent = tree_->Parent(k);
    if (filtered_) {
        const auto at = [this](NodeId n) {
            // The binary search needs rows_ in ascending order. A node that is absent maps to
            // rows_.size().
            const auto i = std::lower_bound(rows_.begin(), rows_.end(), n);
            return i != rows_.end() && *i == n ? static_cast<std::size_t>(i - rows_.begin())
                                               : rows_.size();
        };
        const std::size_t pos = at(k);
        if (pos == rows_.size()) {
            return {}; // filtered out
        }
        // A child's table must itself be among the filter rows for its position here to be found.
        const std::size_t top = parent == kNoNode ? pos : at(parent);
        const auto topRow = static_cast<std::size_t>(
            std::lower_bound(top_.begin(), top_.end(), top) - top_.begin());
        if (parent == kNoNode) {
            return createIndex(static_cast<int>(topRow), 0, quintptr{0});
        }
        // With the table at position 3 and the child at 5, the child is row 5-3-1 = 1 under its
        // top row.
        return createIndex(static_cast<int>(pos - top - 1), 0, static_cast<quintptr>(topRow) + 1);
    }
    const int row = static_cast<int>(tree_->Position(k));
    if (parent == kNoNode) {
        return createIndex(row, 0, quintptr{0});
    }
    // Unfiltered, a child's id is its table's top-level position + 1, matching what index()
    // builds.
    return createIndex(row, 0, static_cast<quintptr>(tree_->Position(parent)) + 1);
}

QModelIndex EntryTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (tree_ == nullptr || row < 0 || column < kNameColumn || column > kValueColumn) {
        return {};
    }
    if (!parent.isValid()) {
        if (static_cast<std::size_t>(row) >= TopRows()) {
            return {};
        }
        return createIndex(row, column, quintptr{0});
    }
    // Only column 0 of a top-level row has children. A nonzero id marks a child, which never does.
    if (parent.internalId() != 0 || parent.column() != 0) {
        return {}; // children have no children
    }
    if (static_cast<std::size_t>(row) >= ChildRows(static_cast<std::size_t>(parent.row()))) {
        return {};
    }
    // The child remembers its parent as top row + 1, which parent() undoes.
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex EntryTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    // Parents are always column 0 of a top-level row.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int EntryTreeModel::rowCount(const QModelIndex& parent) const {
    if (tree_ == nullptr) {
        return 0;
    }
    if (!parent.isValid()) {
        return static_cast<int>(TopRows());
    }
    if (parent.internalId() != 0 || parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(ChildRows(static_cast<std::size_t>(parent.row())));
}

int EntryTreeModel::columnCount(const QModelIndex& parent) const {
    // Only column 0 carries children, so any other column has no columns beneath it.
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return 2;
}

bool EntryTreeModel::hasChildren(const QModelIndex& parent) const {
    // This is answered from the row count, so a table with no shown children gets no expander.
    return rowCount(parent) > 0;
}

QVariant EntryTreeModel::data(const QModelIndex& index, int role) const {
    const NodeId k = NodeOf(index);
    if (k == kNoNode) {
        return {};
    }
    if (index.column() == kValueColumn) {
        // The value column shows only text, never an icon.
        if (role != Qt::DisplayRole) {
            return {};
        }
        const std::u16string shown = ValueColumnText(*tree_, k);
        return QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size()));
    }
    switch (role) {
    case Qt::DisplayRole:
        // Names are stored as Windows-1252 bytes, while the value column text comes as UTF-16.
        return FromCp1252(tree_->Name(k));
    case Qt::DecorationRole:
        return icons_[static_cast<std::size_t>(tree_->Kind(k))];
    default:
        return {};
    }
}

QVariant EntryTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case kNameColumn:
        return FromUtf8Text(std::string(kNameColumnHeader));
    case kValueColumn:
        return FromUtf8Text(std::string(kValueColumnHeader));
    default:
        return {};
    }
}

Qt::ItemFlags EntryTreeModel::flags(const QModelIndex& index) const {
    const NodeId k = NodeOf(index);
    if (k == kNoNode) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!tree_->IsTable(k)) {
        // This tells views not to ask non-table rows for children.
        f |= Qt::ItemNeverHasChildren;
    }
    return f;
}

} // namespace velmoria
