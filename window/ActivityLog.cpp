#include "window/ActivityLog.h"

#include "document/LogLink.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <optional>
#include <string>

namespace velmoria {

ActivityLog::ActivityLog(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
    // The selection keeps its colour while another control has the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

QUrl ActivityLog::LinkTarget(const QString& text) {
    // The core's rule, shared with the Windows window; a text that is not
    // ASCII is no address under it, so its Latin-1 bytes are never read.
    for (const QChar c : text) {
        if (c.unicode() > 0x7E) {
            return {};
        }
    }
    const std::optional<std::string> address = LinkAddress(text.toStdString());
    if (!address) {
        return {};
    }
    const QUrl url(QString::fromStdString(*address), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return {};
    }
    return url;
}

void ActivityLog::AppendLine(const QString& line, bool bold) {
    AppendLine(QList<LogPiece>{{line, false}}, bold);
}

void ActivityLog::AppendLine(const QList<LogPiece>& pieces, bool bold) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat plain;
    plain.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setForeground(palette().color(QPalette::Link));
    link.setFontUnderline(true);

    // A line longer than the whole log keeps its beginning.
    qsizetype room = kMaxCharacters - 1;
    for (const LogPiece& piece : pieces) {
        const QString text = piece.text.left(room);
        room -= text.size();
        if (piece.address && text.size() == piece.text.size() && LinkTarget(text).isValid()) {
            link.setAnchorHref(text);
            cursor.insertText(text, link);
        } else {
            cursor.insertText(text, plain);
        }
    }
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    DropOldestLines();

    // The caret goes to the empty last line, and the view follows it
    // whether or not the log has the focus.
    setTextCursor(cursor);
    ensureCursorVisible();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ActivityLog::DropOldestLines() {
    QTextDocument* doc = document();
    const int excess = doc->characterCount() - kMaxCharacters;
    if (excess <= 0) {
        return;
    }
    const QTextBlock last = doc->findBlock(excess - 1);
    QTextCursor cut(doc);
    cut.setPosition(last.position() + last.length(), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
}

QList<QStringList> ActivityLog::LinkTexts() const {
    QList<QStringList> lines;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        QStringList links;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor()) {
                links << it.fragment().text();
            }
        }
        lines << links;
    }
    if (!lines.isEmpty() && document()->lastBlock().text().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QStringList ActivityLog::Lines() const {
    QStringList lines;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        lines << b.text();
    }
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QMenu* ActivityLog::CreateLogMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    // A read-only log offers the editing commands but never enables them.
    menu->addAction(tr("&Undo"))->setEnabled(false);
    menu->addSeparator();
    menu->addAction(tr("Cu&t"))->setEnabled(false);
    QAction* copy = menu->addAction(tr("&Copy"), this, &QTextEdit::copy);
    copy->setEnabled(textCursor().hasSelection());
    menu->addAction(tr("&Paste"))->setEnabled(false);
    menu->addAction(tr("&Delete"))->setEnabled(false);
    menu->addSeparator();
    QAction* all = menu->addAction(tr("Select &All"), this, &QTextEdit::selectAll);
    all->setEnabled(!document()->isEmpty());
    return menu;
}

void ActivityLog::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton b = event->button();
    if (b == Qt::LeftButton || b == Qt::RightButton) {
        pressedLink_ = anchorAt(event->position().toPoint());
        pressedButton_ = pressedLink_.isEmpty() ? Qt::NoButton : b;
    }
    QTextEdit::mousePressEvent(event);
}

void ActivityLog::mouseReleaseEvent(QMouseEvent* event) {
    const QString released = anchorAt(event->position().toPoint());
    const bool click =
        event->button() == pressedButton_ && !released.isEmpty() && released == pressedLink_;
    pressedLink_.clear();
    pressedButton_ = Qt::NoButton;
    // The base class would open links itself; links here go through linkClicked only.
    if (click) {
        emit linkClicked(released);
    }
    QTextEdit::mouseReleaseEvent(event);
}

void ActivityLog::contextMenuEvent(QContextMenuEvent* event) {
    // Where the menu opens on the press, it takes the release: a right click
    // on a link still counts as a click on it before the menu shows.
    if (event->reason() == QContextMenuEvent::Mouse && pressedButton_ == Qt::RightButton &&
        anchorAt(event->pos()) == pressedLink_) {
        const QString link = pressedLink_;
        pressedLink_.clear();
        pressedButton_ = Qt::NoButton;
        emit linkClicked(link);
    }
    QMenu* menu = CreateLogMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace velmoria
