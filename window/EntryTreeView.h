#pragma once
// The entry tree's view. Where something lies over its bottom edge (the find
// box), the rows are laid out above it, so a row scrolled to never hides
// under it, the last row of the tree included.

#include <QTreeView>

namespace velmoria {

class EntryTreeView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

    // The height covered at the view's bottom edge, 0 when nothing is.
    void SetCoveredBottom(int pixels);
    int CoveredBottom() const { return covered_; }

protected:
    void updateGeometries() override;

private:
    int covered_ = 0;
};

} // namespace velmoria
