#pragma once
// The one-line find box laid over the bottom edge of the entry tree. It
// only asks for searches; the window runs them on its document and tells
// the box whether one matched.

#include "tasks/FindBoxMatcher.h"

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace velmoria {

class FindBar : public QFrame {
    Q_OBJECT
public:
    // Hidden until Open; it places itself over the bottom of `over`, a
    // sibling, and follows its size.
    FindBar(QWidget* over, QWidget* parent);

    QString Text() const;
    bool MatchValues() const;
    // Shows the box with its text selected, ready to type.
    void Open();
    void ShowResult(bool found);
    // Another box in the same row, before the close button (the filter).
    void AddBeside(QWidget* box);

signals:
    // again: the next or previous match; otherwise the text changed and the
    // search starts at the focused entry itself.
    void findRequested(FindDirection direction, bool again);
    void closed();
    // The height of `over`'s bottom edge the box now covers, 0 once hidden.
    void coverChanged(int pixels);

public slots:
    void Close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    QWidget* over_;
    QLineEdit* text_ = nullptr;
    QLabel* note_ = nullptr;
    QCheckBox* values_ = nullptr;
    QToolButton* close_ = nullptr;
};

} // namespace velmoria
