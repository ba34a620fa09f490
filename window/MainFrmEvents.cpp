// TFormMain's events: the panel laid out on its resize, files dropped on a
// box, a box left, the close asked about unsaved changes, and the first
// showing fitted to the screen.

#include "session/UnsavedQuestion.h"
#include "window/MainFrmCommon.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <algorithm>

namespace velmoria {

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlContainer && event->type() == QEvent::Resize) {
        LayOutPanel();
    } else if ((watched == EditData || watched == EditFileName) &&
               (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                event->type() == QEvent::Drop)) {
        // Files dropped on a box open, as anywhere on the window; text
        // drops stay with the box.
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        if (std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); })) {
            if (event->type() == QEvent::Drop) {
                OpenDropped(drop->mimeData());
            }
            drop->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut &&
               (watched == EditData || watched == EditFileName)) {
        // Only the focus moving to another control of this window counts
        // as leaving the box; a menu or another program taking it does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == EditData) {
                EditDataExit();
            } else {
                EditFileNameExit();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!SettleUnsavedChanges(kBeforeClosing)) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TFormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FitToScreen();
    }
}

void TFormMain::FitToScreen() {
    const QScreen* s = screen();
    if (s == nullptr) {
        return;
    }
    // Sizes here are device-independent, so a scaled screen is smaller.
    const QRect area = s->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    setMinimumSize(QSize(kDesignWidth, kDesignHeight).boundedTo(room));
    resize(size().boundedTo(room));
    // Centred, then pushed back inside where the frame sticks out.
    QRect placed(QPoint(0, 0), size() + frame);
    placed.moveCenter(area.center());
    placed.moveLeft(
        std::max(area.left(), std::min(placed.left(), area.right() - placed.width() + 1)));
    placed.moveTop(
        std::max(area.top(), std::min(placed.top(), area.bottom() - placed.height() + 1)));
    move(placed.topLeft());
}

} // namespace velmoria
