/*
 * Keeps the base delegate's width for each item but gives every row the height fixed at
 * construction.
 */
#include "window/FixedRowDelegate.h"

namespace velmoria {

QSize FixedRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(height_);
    return size;
}

} // namespace velmoria
