/*
 * A find box that floats over the bottom of a sibling widget instead of taking a place in a
 * layout. It watches that sibling's resize and move events to stay along its bottom edge, and it
 * reports through coverChanged the height it covers, 0 once closed. Typing, toggling the values
 * box, and Return or Shift+Return only emit findRequested. The window then runs the search and
 * calls ShowResult, which colours the text box and sets the note.
 */
#include "window/FindBar.h"

#include "session/FindRequest.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

namespace velmoria {
namespace {

// The red that find boxes commonly turn when nothing matches.
const QColor kNoMatchBase(0xff, 0x66, 0x66);

} // namespace

FindBar::FindBar(QWidget* over, QWidget* parent) : QFrame(parent), over_(over) {
    setObjectName(QStringLiteral("FindBar"));
    setFrameShape(QFrame::StyledPanel);
    // The background is filled so the tree rows under the box do not show through it.
    setAutoFillBackground(true);

    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("FindText"));
    text_->setPlaceholderText(QStringLiteral("Find"));
    text_->setClearButtonEnabled(false);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("FindNote"));
    values_ = new QCheckBox(QStringLiteral("Values too"), this);
    values_->setObjectName(QStringLiteral("FindValues"));
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("FindClose"));
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close_->setAutoRaise(true);
    close_->setToolTip(QStringLiteral("Close"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(4);
    row->addWidget(text_, 1);
    row->addWidget(note_);
    row->addWidget(values_);
    row->addWidget(close_);

    connect(text_, &QLineEdit::textEdited, this,
            [this] { emit findRequested(FindDirection::Forward, false); });
    connect(values_, &QCheckBox::toggled, this,
            [this] { emit findRequested(FindDirection::Forward, false); });
    connect(close_, &QToolButton::clicked, this, &FindBar::Close);
    // With this context, Escape closes the box only while the focus is in it or in one of its
    // children.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &FindBar::Close);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // The text box's key presses and the watched widget's size and position both pass through
    // eventFilter below.
    text_->installEventFilter(this);
    over_->installEventFilter(this);
    // The box starts hidden: Close tests isHidden, and the event filter places the box only while
    // it is visible.
    hide();
}

QString FindBar::Text() const {
    return text_->text();
}

bool FindBar::MatchValues() const {
    return values_->isChecked();
}

void FindBar::Open() {
    // The box is placed before it is shown, so it appears at its final spot and the tree learns
    // the covered height first.
    Place();
    show();
    raise();
    text_->setFocus(Qt::ShortcutFocusReason);
    text_->selectAll();
}

void FindBar::Close() {
    // A second Close, such as Escape followed by the button, sends coverChanged and closed only
    // once.
    if (isHidden()) {
        return;
    }
    hide();
    emit coverChanged(0);
    emit closed();
}

void FindBar::ShowResult(bool found) {
    QPalette p = text_->palette();
    // A match restores the frame's own Base colour, because the box's palette was overwritten with
    // the red on the last miss.
    p.setColor(QPalette::Base, found ? palette().color(QPalette::Base) : kNoMatchBase);
    text_->setPalette(p);
    note_->setText(found ? QString()
                         : QString::fromUtf8(kNotFoundNote.data(),
                                             static_cast<qsizetype>(kNotFoundNote.size())));
}

void FindBar::AddBeside(QWidget* box) {
    // The constructor made a QHBoxLayout this frame's layout, so the cast holds.
    auto* row = static_cast<QHBoxLayout*>(layout());
    // With stretch 1, like the text box, the added box and the text box share the row's spare
    // width.
    row->insertWidget(row->indexOf(close_), box, 1);
}

void FindBar::Place() {
    const int h = sizeHint().height();
    const QRect area = over_->geometry();
    // Example: `over` at y 0 and 300 high has its bottom at 299; a box 24 high gets top 300 - 24 =
    // 276, so its last pixel row is the tree's last.
    setGeometry(area.left(), area.bottom() + 1 - h, area.width(), h);
    emit coverChanged(h);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == over_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (isVisible()) {
            Place();
        }
    } else if (watched == text_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return is taken here: returning true keeps the line edit from handling it too. Shift
        // reverses the direction, and again is true, so the search moves past the current match.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const bool back = key->modifiers().testFlag(Qt::ShiftModifier);
            emit findRequested(back ? FindDirection::Backward : FindDirection::Forward, true);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace velmoria
