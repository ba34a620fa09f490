#pragma once
// The tree's filter box and its count, shown in the find box's row. Each
// keystroke asks the session's filter (session/FilterRequest.h) which rows
// to show; the model shows them without copying the tree, and the entry the
// filter keeps is selected again.

#include "session/FilterRequest.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QTreeView;

namespace velmoria {

class EntryTreeModel;

class FilterBar : public QWidget {
    Q_OBJECT
public:
    FilterBar(EntryTreeModel* model, QTreeView* view, QWidget* parent);

    QString Text() const;
    QString CountText() const;
    // Empties the box: the whole tree shows, the kept entry selected.
    void Clear();

signals:
    // The filter hid the entry that was selected: nothing is selected now.
    void selectionHidden();

private:
    void Run();

    EntryTreeModel* model_;
    QTreeView* view_;
    QLineEdit* text_ = nullptr;
    QLabel* count_ = nullptr;
    TreeFilter filter_;
};

} // namespace velmoria
