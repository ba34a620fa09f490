#include "window/DropDownComboBox.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cmath>

namespace velmoria {

void DropDownComboBox::showPopup() {
    // The list is a window of its own, which does not take the box's font.
    view()->setFont(font());
    if (!listWatched_) {
        // Watched after the list's own popup, so this filter sees clicks first.
        view()->viewport()->installEventFilter(this);
        listWatched_ = true;
    }
    emit dropDown();
    QComboBox::showPopup();
}

bool DropDownComboBox::eventFilter(QObject* watched, QEvent* event) {
    // The popup chooses the list's current row on a release anywhere in it,
    // and a greyed row never becomes current: a click on one would choose
    // whatever row was current before.
    if (watched == view()->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick)) {
        const QModelIndex under =
            view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (under.isValid() && !(under.flags() & Qt::ItemIsEnabled)) {
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void DropDownComboBox::WidenToWidestItem() {
    QAbstractItemView* list = view();
    const QStyle* style = list->style();
    // An item's text sits inside a focus-frame margin and one pixel on each side.
    const int itemMargins =
        2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    // Text is laid out at its fractional width and elided when the row is
    // short of it by any part of a pixel; whole-pixel advances round that
    // away on a desktop whose fonts are not hinted to whole pixels.
    const QFontMetricsF metrics(list->font());
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = list->font();
    option.fontMetrics = QFontMetrics(list->font());
    int widest = 1;
    for (int i = 0; i < count(); ++i) {
        const int text =
            static_cast<int>(std::ceil(metrics.horizontalAdvance(itemText(i)))) + itemMargins;
        const QModelIndex index = list->model()->index(i, modelColumn(), rootModelIndex());
        const int asDrawn = list->itemDelegateForIndex(index)->sizeHint(option, index).width();
        widest = std::max({widest, text, asDrawn});
    }
    const int scrollBar = count() > maxVisibleItems()
                              ? style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list)
                              : 0;
    list->setMinimumWidth(std::max(widest + 2 * list->frameWidth() + scrollBar, width()));
}

} // namespace velmoria
