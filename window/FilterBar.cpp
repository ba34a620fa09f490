/*
 * Turns the filter box's text into a filtered view of the entry tree. Each change of the text runs
 * Run. Run hands the text and the selected node to the TreeFilter. It then either clears the
 * model's filter or gives the model the rows to show, writes the count, and reselects the entry
 * the answer names. When the model drops its filter for a new tree, the filter's memory, the box
 * and the count are emptied without running a search.
 */
#include "window/FilterBar.h"

#include "window/EntryTreeModel.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>
#include <utility>

namespace velmoria {

FilterBar::FilterBar(EntryTreeModel* model, QTreeView* view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
    setObjectName(QStringLiteral("FilterBar"));
    // The box and the label are children of this widget, so Qt deletes them along with it.
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("FilterText"));
    text_->setPlaceholderText(QStringLiteral("Filter"));
    text_->setAccessibleName(QStringLiteral("Filter"));
    text_->setToolTip(QStringLiteral("Show only the entries whose name or value holds this text"));
    text_->setClearButtonEnabled(true);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("FilterCount"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(text_, 1);
    row->addWidget(count_);

    // textChanged, not textEdited: the box's clear button counts as typing.
    connect(text_, &QLineEdit::textChanged, this, &FilterBar::Run);
    connect(model_, &EntryTreeModel::filterDropped, this, [this] {
        // Another tree: its node numbers are new, nothing filters it.
        filter_.Forget();
        // The blocker stops textChanged while the box is emptied, so Run does not filter the new
        // tree with the old text.
        const QSignalBlocker quiet(text_);
        text_->clear();
        count_->clear();
    });
}

QString FilterBar::Text() const {
    return text_->text();
}

QString FilterBar::CountText() const {
    return count_->text();
}

void FilterBar::Clear() {
    text_->clear();
}

void FilterBar::Run() {
    // With no tree in the model there is nothing to filter: the text stays and the count keeps its
    // last text.
    const EntryTree* tree = model_->Tree();
    if (tree == nullptr) {
        return;
    }
    const QString text = text_->text();
    // The row selected, not merely current: a view taking the focus makes
    // its first row current without choosing it.
    const QModelIndexList chosen = view_->selectionModel()->selectedRows();
    // kNoNode when no row is selected, so the filter then has no entry to keep.
    const NodeId selected = chosen.isEmpty() ? kNoNode : model_->NodeOf(chosen.front());
    // The view reads the QString's UTF-16 buffer in place; `text` outlives the call, so the buffer
    // stays valid.
    FilterAnswer answer =
        filter_.Apply(*tree,
                      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<std::size_t>(text.size())),
                      selected);
    // When every row shows, the model drops its row list instead of holding one that names all
    // rows.
    if (answer.whole) {
        model_->ClearFilter();
    } else {
        model_->SetFilter(std::move(answer.rows));
    }
    count_->setText(
        QString::fromUtf8(answer.count.data(), static_cast<qsizetype>(answer.count.size())));
    if (answer.expandTables) {
        view_->expandAll();
    }
    const QModelIndex index = model_->IndexOf(answer.select);
    // The answer names no row that is shown now. Listeners hear of it only if an entry was
    // selected before, so the value box is emptied once.
    if (!index.isValid()) {
        if (selected != kNoNode) {
            emit selectionHidden();
        }
        return;
    }
    if (index.parent().isValid()) {
        view_->expand(index.parent());
    }
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    // scrollTo may also scroll sideways to bring the cell in. The horizontal position is put back,
    // so only the vertical scroll moves.
    const int across = view_->horizontalScrollBar()->value();
    view_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    view_->horizontalScrollBar()->setValue(across);
}

} // namespace velmoria
