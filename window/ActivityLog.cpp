#include "window/ActivityLog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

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

QStringList ActivityLog::FindLinks(const QString& line) {
    // What a reader takes for a web address; only some of them ever open.
    static const QRegularExpression address(
        QStringLiteral(R"((?:\b[A-Za-z][A-Za-z0-9+.-]*://|\bmailto:|\bwww\.)[^\s"<>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList links;
    auto it = address.globalMatch(line);
    while (it.hasNext()) {
        QString text = it.next().captured(0);
        // Sentence punctuation after an address is not part of it.
        while (!text.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(text.back())) {
            text.chop(1);
        }
        if (text.size() > 4 && !text.endsWith(QStringLiteral("://"))) {
            links << text;
        }
    }
    return links;
}

QUrl ActivityLog::LinkTarget(const QString& text) {
    // Log lines carry paths, names and values from saves and typing, so
    // only web addresses are handed to the desktop.
    QUrl url;
    if (text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        url = QUrl(text, QUrl::TolerantMode);
    } else if (text.startsWith(QStringLiteral("www."), Qt::CaseInsensitive)) {
        url = QUrl(QStringLiteral("https://") + text, QUrl::TolerantMode);
    } else {
        return {};
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    return url;
}

void ActivityLog::AppendLine(const QString& line, bool bold) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat plain;
    plain.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setForeground(palette().color(QPalette::Link));
    link.setFontUnderline(true);

    qsizetype from = 0;
    for (const QString& text : FindLinks(line)) {
        const qsizetype at = line.indexOf(text, from);
        cursor.insertText(line.mid(from, at - from), plain);
        link.setAnchorHref(text);
        cursor.insertText(text, link);
        from = at + text.size();
    }
    cursor.insertText(line.mid(from), plain);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());

    // The caret goes to the empty last line, and the view follows it
    // whether or not the log has the focus.
    setTextCursor(cursor);
    ensureCursorVisible();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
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
