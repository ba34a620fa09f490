#include "window/DropDownComboBox.h"

#include <QAbstractItemView>
#include <QStyle>
#include <algorithm>

namespace velmoria {

void DropDownComboBox::showPopup() {
    // The list is a window of its own, which does not take the box's font.
    view()->setFont(font());
    emit dropDown();
    QComboBox::showPopup();
}

void DropDownComboBox::WidenToWidestItem() {
    const QFontMetrics metrics(view()->font());
    int widest = 1;
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    }
    QAbstractItemView* list = view();
    const QStyle* style = list->style();
    // An item's text sits inside a focus-frame margin and one pixel on each side.
    const int itemMargins =
        2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    const int scrollBar = count() > maxVisibleItems()
                              ? style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list)
                              : 0;
    list->setMinimumWidth(
        std::max(widest + itemMargins + 2 * list->frameWidth() + scrollBar, width()));
}

} // namespace velmoria
