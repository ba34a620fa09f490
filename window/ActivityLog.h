#pragma once
// The log strip at the bottom of the window: read-only plain text that the
// program appends to, with web addresses shown as links.

#include <QTextEdit>
#include <QUrl>

class QMenu;

namespace velmoria {

class ActivityLog : public QTextEdit {
    Q_OBJECT
public:
    explicit ActivityLog(QWidget* parent = nullptr);

    // One line at the very end, whatever is selected; the log then ends in
    // an empty line holding the caret and shows the new line.
    // Each line carries its own format, so the inherited clear() empties the
    // log completely.
    void AppendLine(const QString& line, bool bold = false);

    // Every line, without the empty last one.
    QStringList Lines() const;
    // Link texts found in line (as shown, in order).
    static QStringList FindLinks(const QString& line);
    // The address a click on a link with this text opens: web addresses only
    // (http, https, and "www." as https). Invalid when it may not open.
    static QUrl LinkTarget(const QString& text);

    // The context menu: Undo, Cut, Copy, Paste, Delete, Select All, of
    // which only Copy and Select All can be enabled here.
    QMenu* CreateLogMenu(QWidget* parent);

signals:
    // A link was pressed and released with the same button over the same
    // link, left or right; the text is the link's text as shown.
    void linkClicked(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString pressedLink_;
    Qt::MouseButton pressedButton_ = Qt::NoButton;
};

} // namespace velmoria
