#pragma once
// Small specialisations of standard controls that the window needs.

#include <QComboBox>
#include <QStyledItemDelegate>

namespace velmoria {

// A drop-down list that says when its list is about to show.
class DropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void dropDown();
};

// Rows of one fixed height.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    FixedRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int height_;
};

} // namespace velmoria
