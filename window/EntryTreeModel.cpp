#include "window/EntryTreeModel.h"

#include "session/ValueColumnText.h"
#include "window/Cp1252Text.h"

namespace velmoria {

EntryTreeModel::EntryTreeModel(QObject* parent) : QAbstractItemModel(parent) {
    // Index = EntryKind.
    icons_[0] = QIcon(QStringLiteral(":/images/tree-table.png"));
    icons_[1] = QIcon(QStringLiteral(":/images/tree-valued.png"));
    icons_[2] = QIcon(QStringLiteral(":/images/tree-plain.png"));
}

void EntryTreeModel::SetTree(const EntryTree* tree) {
    if (replacing_) {
        tree_ = tree; // EndReplace tells the views
        return;
    }
    beginResetModel();
    tree_ = tree;
    endResetModel();
}

void EntryTreeModel::BeginReplace() {
    if (!replacing_) {
        replacing_ = true;
        beginResetModel();
    }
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
        return tree_->TopLevelNode(row);
    }
    return tree_->Child(tree_->TopLevelNode(static_cast<std::size_t>(id - 1)), row);
}

QModelIndex EntryTreeModel::IndexOf(NodeId k) const {
    if (tree_ == nullptr || k >= tree_->Count()) {
        return {};
    }
    const NodeId parent = tree_->Parent(k);
    const int row = static_cast<int>(tree_->Position(k));
    if (parent == kNoNode) {
        return createIndex(row, 0, quintptr{0});
    }
    return createIndex(row, 0, static_cast<quintptr>(tree_->Position(parent)) + 1);
}

QModelIndex EntryTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (tree_ == nullptr || row < 0 || column < kNameColumn || column > kValueColumn) {
        return {};
    }
    if (!parent.isValid()) {
        if (static_cast<std::size_t>(row) >= tree_->TopLevelCount()) {
            return {};
        }
        return createIndex(row, column, quintptr{0});
    }
    if (parent.internalId() != 0 || parent.column() != 0) {
        return {}; // children have no children
    }
    const NodeId table = tree_->TopLevelNode(static_cast<std::size_t>(parent.row()));
    if (static_cast<std::size_t>(row) >= tree_->ChildCount(table)) {
        return {};
    }
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex EntryTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int EntryTreeModel::rowCount(const QModelIndex& parent) const {
    if (tree_ == nullptr) {
        return 0;
    }
    if (!parent.isValid()) {
        return static_cast<int>(tree_->TopLevelCount());
    }
    if (parent.internalId() != 0 || parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(
        tree_->ChildCount(tree_->TopLevelNode(static_cast<std::size_t>(parent.row()))));
}

int EntryTreeModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return 2;
}

bool EntryTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant EntryTreeModel::data(const QModelIndex& index, int role) const {
    const NodeId k = NodeOf(index);
    if (k == kNoNode) {
        return {};
    }
    if (index.column() == kValueColumn) {
        if (role != Qt::DisplayRole) {
            return {};
        }
        const std::u16string shown = ValueColumnText(*tree_, k);
        return QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size()));
    }
    switch (role) {
    case Qt::DisplayRole:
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
        f |= Qt::ItemNeverHasChildren;
    }
    return f;
}

} // namespace velmoria
