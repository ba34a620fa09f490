#pragma once
// Item rows of one fixed height, whatever their text and font.

#include <QStyledItemDelegate>

namespace velmoria {

class FixedRowDelegate : public QStyledItemDelegate {
public:
    FixedRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int height_;
};

} // namespace velmoria
