#pragma once
// A drop-down list that says when its list is about to show and can widen
// that list to its widest item.

#include <QComboBox>

namespace velmoria {

class DropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

    // Makes the list at least as wide as its widest item's text in the list's
    // font (the box's, once it drops down), counting the list's frame, the items' margins and the
    // scroll bar the list shows when not every item fits; never narrower than the box.
    void WidenToWidestItem();

signals:
    void dropDown();
};

} // namespace velmoria
