#pragma once
// The entry tree's view. Where something lies over its bottom edge (the find
// box), the rows are laid out above it, so a row scrolled to never hides
// under it, the last row of the tree included. Its header names the two
// columns, the entry's name and its value.

#include <QTreeView>

namespace velmoria {

class EntryTreeView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

    // After the model is set: the header shown with both columns' names, the
    // name column at its design width and the value column filling the rest.
    // Neither is sized to its contents, which would read every row.
    void ShowColumns();

    // The height covered at the view's bottom edge, 0 when nothing is.
    void SetCoveredBottom(int pixels);
    int CoveredBottom() const { return covered_; }

protected:
    void updateGeometries() override;

private:
    int covered_ = 0;
};

} // namespace velmoria
