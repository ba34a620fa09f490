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

    // Makes the list at least as wide as its widest item as the list draws
    // it, in the list's font (the box's, once it drops down): the text's
    // width rounded up to whole pixels, the items' margins, the list's frame
    // and the scroll bar it shows when not every item fits; never narrower
    // than the box.
    void WidenToWidestItem();

signals:
    void dropDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool listWatched_ = false;
};

} // namespace velmoria
