/*
 * ValueBox holds values over kLongValue characters apart from the line box in long_, and shows
 * only their first kShownStart characters plus a count, read-only and selected. The showing_ flag
 * lets Show change the text without the textChanged handler dropping the long value. Keys,
 * middle-button release and the context menu send paste, copy, cut, delete, typing and undo
 * through PastesLong, PasteFrom and ReplaceAll, so a long value changes only as a whole.
 * ReplaceAll keeps the replaced value in before_ as one undo step, and SetValue clears that step.
 */
#include "window/ValueBox.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace velmoria {

ValueBox::ValueBox(QWidget* parent) : QLineEdit(parent) {
    // textChanged fires for Show's own setText as well as for edits; showing_ tells the two apart.
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Text set through the line box itself is the value from then on.
        if (!showing_ && holdsLong_) {
            holdsLong_ = false;
            long_.clear();
            setReadOnly(false);
        }
    });
}

QString ValueBox::Value() const {
    return holdsLong_ ? long_ : text();
}

void ValueBox::SetValue(const QString& value) {
    hasBefore_ = false;
    before_.clear();
    Show(value);
}

void ValueBox::Show(const QString& value) {
    showing_ = true;
    // With kLongValue at 1048576, a value of exactly 1048576 characters is edited in the box,
    // while one of 1048577 is held and shown as 200 characters followed by "… (1048577
    // characters)".
    if (value.size() > kLongValue) {
        long_ = value;
        holdsLong_ = true;
        setReadOnly(true);
        setText(value.left(kShownStart) +
                QStringLiteral("\u2026 (%1 characters)").arg(value.size()));
        selectAll();
    } else {
        holdsLong_ = false;
        long_.clear();
        setReadOnly(false);
        setText(value);
    }
    showing_ = false;
}

void ValueBox::ReplaceAll(const QString& value) {
    before_ = Value();
    hasBefore_ = true;
    Show(value);
    // setText does not emit textEdited, so it is emitted here and listeners take the replacement
    // as the player's edit.
    emit textEdited(Value());
}

void ValueBox::CopyAll() const {
    QApplication::clipboard()->setText(long_);
}

bool ValueBox::PastesLong(QClipboard::Mode mode) const {
    if (holdsLong_) {
        return true;
    }
    // For example, with 10 characters in the box and 4 of them selected, kept is 6, so a clipboard
    // of 1048571 characters gives 1048577 and is pasted as a long value.
    const qsizetype kept = text().size() - selectedText().size();
    return kept + QApplication::clipboard()->text(mode).size() > kLongValue;
}

void ValueBox::PasteFrom(QClipboard::Mode mode) {
    // A read-only box that holds no long value takes no paste.
    if (isReadOnly() && !holdsLong_) {
        return;
    }
    if (!PastesLong(mode)) {
        // The clipboard goes through paste(), which joins the line box's own undo; other modes
        // insert their text at the caret.
        if (mode == QClipboard::Clipboard) {
            paste();
        } else {
            insert(QApplication::clipboard()->text(mode));
        }
        return;
    }
    const QString pasted = QApplication::clipboard()->text(mode);
    if (holdsLong_) {
        ReplaceAll(pasted);
        return;
    }
    // The line box would record each character for its undo and lay the
    // whole line out; the result is held as a long value instead.
    QString value = text();
    // With no selection, selectedText is empty and the pasted text is inserted at the caret.
    const int at = hasSelectedText() ? selectionStart() : cursorPosition();
    value.replace(at, selectedText().size(), pasted);
    ReplaceAll(value);
}

bool ValueBox::event(QEvent* event) {
    // A long value is read-only to the line box, which then leaves these
    // keys to the window's shortcuts; here they are the box's own.
    if (event->type() == QEvent::ShortcutOverride && holdsLong_) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (const QKeySequence::StandardKey own :
             {QKeySequence::Undo, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste}) {
            if (key->matches(own)) {
                key->accept();
                return true;
            }
        }
    }
    return QLineEdit::event(event);
}

void ValueBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) && PastesLong(QClipboard::Clipboard)) {
        PasteFrom(QClipboard::Clipboard);
        event->accept();
        return;
    }
    // This undo restores before_ only when the value is long or the line box has no undo of its
    // own. before_ is copied first because SetValue clears it.
    if (event->matches(QKeySequence::Undo) && hasBefore_ && (holdsLong_ || !isUndoAvailable())) {
        const QString back = before_;
        SetValue(back);
        emit textEdited(Value());
        event->accept();
        return;
    }
    if (!holdsLong_) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // A long value is one selected whole.
    if (event->matches(QKeySequence::Copy)) {
        CopyAll();
    } else if (event->matches(QKeySequence::Cut)) {
        CopyAll();
        ReplaceAll(QString());
    } else if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        ReplaceAll(QString());
    } else if (const QString typed = event->text();
               !typed.isEmpty() && typed.front().isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        // A printable character typed without Ctrl or Meta replaces the whole long value.
        ReplaceAll(typed);
    } else {
        // Other keys, such as arrows, go to the line box, which does not edit while it is
        // read-only.
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ValueBox::mouseReleaseEvent(QMouseEvent* event) {
    // A middle-button paste of the selection is handled here only when the platform has a
    // selection and the paste would be long.
    if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection() &&
        PastesLong(QClipboard::Selection)) {
        PasteFrom(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void ValueBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = nullptr;
    if (holdsLong_) {
        // The line box's own menu would act on the start it shows.
        menu = new QMenu(this);
        QAction* undo = menu->addAction(QLineEdit::tr("&Undo"), this, [this] {
            SetValue(before_);
            emit textEdited(Value());
        });
        undo->setEnabled(hasBefore_);
        menu->addSeparator();
        menu->addAction(QLineEdit::tr("Cu&t"), this, [this] {
            CopyAll();
            ReplaceAll(QString());
        });
        menu->addAction(QLineEdit::tr("&Copy"), this, [this] { CopyAll(); });
        menu->addAction(QLineEdit::tr("&Paste"), this,
                        [this] { PasteFrom(QClipboard::Clipboard); });
        menu->addAction(QLineEdit::tr("Delete"), this, [this] { ReplaceAll(QString()); });
    } else {
        menu = createStandardContextMenu();
        // A paste from the menu goes where the paste key's goes.
        for (QAction* action : menu->actions()) {
            // The paste action is found by its translated text. disconnect removes the line box's
            // own paste, so only PasteFrom runs.
            if (!action->text().startsWith(QLineEdit::tr("&Paste"))) {
                continue;
            }
            action->disconnect();
            connect(action, &QAction::triggered, this,
                    [this] { PasteFrom(QClipboard::Clipboard); });
        }
    }
    // The menu deletes itself once closed; popup does not wait for a choice.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace velmoria
