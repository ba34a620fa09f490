#pragma once
// The log strip at the bottom of the window: read-only plain text that the
// program appends to. Only a piece of a line that is a web address by itself
// (the maker's address, a value) can be a link, never a path or a name.

#include <QTextEdit>
#include <QUrl>

class QMenu;

namespace velmoria {

// A piece of a log line; an address piece is a link when its whole text is
// a web address that may open (LinkTarget), and plain text otherwise.
struct LogPiece {
    QString text;
    bool address = false;
};

class ActivityLog : public QTextEdit {
    Q_OBJECT
public:
    // The most characters the log holds; the oldest lines go first.
    static constexpr int kMaxCharacters = 16777215;

    explicit ActivityLog(QWidget* parent = nullptr);

    // One line at the very end, whatever is selected; the log then ends in
    // an empty line holding the caret and shows the new line.
    // Each line carries its own format, so the inherited clear() empties the
    // log completely.
    void AppendLine(const QString& line, bool bold = false);
    void AppendLine(const QList<LogPiece>& pieces, bool bold = false);

    // Every line, without the empty last one.
    QStringList Lines() const;
    // The address a click on a link with this text opens: the text must be
    // an http, https or "www." (opened as https) address and nothing else,
    // in printable ASCII with no backslash and no user information, so the
    // address opened is exactly the address shown. Invalid otherwise.
    static QUrl LinkTarget(const QString& text);
    // The link texts of each line, in order.
    QList<QStringList> LinkTexts() const;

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
    void DropOldestLines();

    QString pressedLink_;
    Qt::MouseButton pressedButton_ = Qt::NoButton;
};

} // namespace velmoria
