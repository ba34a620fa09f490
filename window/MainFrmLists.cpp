// TFormMain's Level and Common Tasks lists: a level chosen, the tasks the
// save lacks greyed, a task's entry jumped to, and each list dropped down
// as wide as its widest item.

#include "window/EntryTreeView.h"
#include "window/FilterBar.h"
#include "window/MainFrmCommon.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStandardItemModel>

namespace velmoria {

void TFormMain::MarkTasksInSave() {
    auto* items = qobject_cast<QStandardItemModel*>(comboboxTasks->model());
    if (items == nullptr) {
        return;
    }
    for (int i = 0; i < comboboxTasks->count(); ++i) {
        if (QStandardItem* item = items->item(i)) {
            const bool inSave = tasks_.InSave(session_, static_cast<std::size_t>(i));
            item->setEnabled(inSave);
            item->setToolTip(inSave
                                 ? QString()
                                 : QString::fromUtf8(kNotInThisSave.data(), kNotInThisSave.size()));
        }
    }
}

void TFormMain::ComboBoxLevelChange(int index) {
    Handle([&] {
        const CommitResult result = session_.SetLevel(index);
        if (result.Changed()) {
            Log(*result.log);
            UpdateTitle();
        }
    });
}

void TFormMain::ComboBoxLevelDropDown() {
    Handle([&] { ComboBoxLevel->WidenToWidestItem(); });
}

void TFormMain::comboboxTasksDropDown() {
    Handle([&] { comboboxTasks->WidenToWidestItem(); });
}

void TFormMain::comboboxTasksChange(int index) {
    Handle([&] {
        const TaskJump jump = tasks_.Choose(session_, index);
        if (jump.log) {
            Log(*jump.log);
        }
        if (!jump.shown) {
            comboboxTasks->setCurrentIndex(-1);
            return;
        }
        JumpTo(jump.node);
    });
}

void TFormMain::JumpTo(NodeId k) {
    QModelIndex index = model_->IndexOf(k);
    if (!index.isValid() && model_->Filtered()) {
        filterBar_->Clear(); // a found entry or a task's is shown, filter or not
        index = model_->IndexOf(k);
    }
    if (index.parent().isValid()) {
        tree->expand(index.parent());
    }
    // Focus first, then select: the change handler then sees the task's node.
    tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    const int across = tree->horizontalScrollBar()->value();
    tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    tree->horizontalScrollBar()->setValue(across);
}

} // namespace velmoria
