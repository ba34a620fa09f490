#pragma once
// The value box. A line box lays out and shapes its whole text as one line
// at every change and every paint, so a value of millions of characters
// would freeze the window. Such a value is held here instead, and the box
// shows its start as a whole that is selected: typing, pasting or deleting
// replaces all of it, copying copies all of it, and undo brings back what
// it replaced. Shorter values are edited in the box as in any line box.

#include <QClipboard>
#include <QLineEdit>

namespace velmoria {

class ValueBox : public QLineEdit {
    Q_OBJECT
public:
    // Values longer than this are held apart from the box.
    static constexpr qsizetype kLongValue = qsizetype{1} << 20;
    // How much of a long value the box shows.
    static constexpr qsizetype kShownStart = 200;

    explicit ValueBox(QWidget* parent = nullptr);

    // The value as the player has it: the box's text, or the long value.
    QString Value() const;
    // Shows a value anew, as selecting an entry does; no undo goes back
    // past it.
    void SetValue(const QString& value);
    bool HoldsLongValue() const { return holdsLong_; }

    // Pastes as the paste key does: over the selection, or at the caret.
    void PasteFrom(QClipboard::Mode mode);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The paste would make or replace a long value; other pastes are the
    // line box's own.
    bool PastesLong(QClipboard::Mode mode) const;
    // Replaces the whole value as an edit of the player's, one step undo takes back.
    void ReplaceAll(const QString& value);
    void Show(const QString& value);
    void CopyAll() const;

    QString long_;
    bool holdsLong_ = false;
    bool showing_ = false; // the box's text changes for a long value, not by others
    // What the last replacement of the whole value replaced.
    QString before_;
    bool hasBefore_ = false;
};

} // namespace velmoria
