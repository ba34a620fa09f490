#include "window/EntryTreeView.h"

#include "session/ValueColumnText.h"

#include <QHeaderView>
#include <algorithm>

namespace velmoria {

void EntryTreeView::ShowColumns() {
    setHeaderHidden(false);
    QHeaderView* columns = header();
    columns->setObjectName(QStringLiteral("treeHeader"));
    columns->setSectionsMovable(false);
    columns->setSectionsClickable(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->resizeSection(0, kNameColumnDesignWidth);
}

void EntryTreeView::SetCoveredBottom(int pixels) {
    pixels = std::max(0, pixels);
    if (pixels == covered_) {
        return;
    }
    covered_ = pixels;
    updateGeometries();
}

void EntryTreeView::updateGeometries() {
    // The tree view sets the viewport's margins to its header's height each
    // time; the covered height is kept free below the rows on top of that.
    // The cover includes the bottom of the frame, so a pixel or two more than
    // needed stays free.
    QTreeView::updateGeometries();
    const QMargins m = viewportMargins();
    if (m.bottom() != covered_) {
        setViewportMargins(m.left(), m.top(), m.right(), covered_);
    }
}

} // namespace velmoria
