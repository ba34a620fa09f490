// TFormMain's controls made under their design names, with their signals,
// the tab order, the find bar over the tree and the keyboard shortcuts; and
// the panel's controls placed at their design places for its width.

#include "document/LevelTable.h"
#include "session/EditorTexts.h"
#include "window/Cp1252Text.h"
#include "window/EntryTreeView.h"
#include "window/FilterBar.h"
#include "window/FindBar.h"
#include "window/FixedRowDelegate.h"
#include "window/MainFrmBackups.h"
#include "window/MainFrmCommon.h"

#include <QAbstractItemView>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <limits>
#include <string_view>

namespace velmoria {
namespace {

// Each tree row's height, held fixed by the FixedRowDelegate so that it agrees with
// setUniformRowHeights.
constexpr int kRowHeight = 18;
// Open and Save, the lowest controls, reach from y 133 to 178 (45 high), so the panel's 184 pixels
// leave a small margin below them.
constexpr int kPanelHeight = 184;
// With the panel and the log at fixed heights, the tree gets the rest: at the design height that
// is 472 - 184 - 65 = 223 pixels.
constexpr int kLogHeight = 65;

} // namespace

void TFormMain::CreateControls() {
    model_ = new EntryTreeModel(this);
    // The model reads the tree that the session's document holds, by pointer; edits still go
    // through session_.
    model_->SetTree(&session_.Document().Tree());

    tree = new EntryTreeView(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setUniformRowHeights(true);
    tree->setItemDelegate(new FixedRowDelegate(kRowHeight, tree));
    tree->setIndentation(18);
    tree->setIconSize(QSize(16, 16));
    tree->setRootIsDecorated(true);
    tree->setItemsExpandable(true);
    tree->setExpandsOnDoubleClick(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setAllColumnsShowFocus(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // This style draws the dotted tree lines and the plus/minus boxes.
    if (QStyle* lines = QStyleFactory::create(QStringLiteral("Windows"))) {
        // Parented to the tree so that the style is deleted with it, because setStyle does not
        // take ownership.
        lines->setParent(tree);
        tree->setStyle(lines);
    }
    tree->setModel(model_);
    tree->ShowColumns();
    // selectionModel() exists only once setModel has run, so this connection must come after it; a
    // later setModel would replace the selection model and drop the connection.
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormMain::treeChange);
    connect(tree, &QTreeView::expanded, this, &TFormMain::treeExpanded);

    pnlContainer = new QFrame(this);
    pnlContainer->setObjectName(QStringLiteral("pnlContainer"));
    pnlContainer->setFrameShape(QFrame::NoFrame);
    // A fixed height means the layout gives every extra pixel of window height to the tree.
    pnlContainer->setFixedHeight(kPanelHeight);
    // The panel's events go through TFormMain::eventFilter before the panel sees them.
    pnlContainer->installEventFilter(this);

    auto label = [this](const QString& text, const QString& name) {
        auto* l = new QLabel(text, pnlContainer);
        l->setObjectName(name);
        return l;
    };
    EditDataLabel = label(QStringLiteral("Value"), QStringLiteral("EditDataLabel"));
    EditData = new ValueBox(pnlContainer);
    EditData->setObjectName(QStringLiteral("EditData"));
    // Any value or name a save holds goes through the boxes whole.
    EditData->setMaxLength(std::numeric_limits<int>::max());
    EditDataLabel->setBuddy(EditData);
    EditFileNameLabel = label(QStringLiteral("File Name"), QStringLiteral("EditFileNameLabel"));
    EditFileName = new QLineEdit(pnlContainer);
    EditFileName->setObjectName(QStringLiteral("EditFileName"));
    EditFileName->setMaxLength(std::numeric_limits<int>::max());
    EditFileNameLabel->setBuddy(EditFileName);
    // The two boxes' events also go through eventFilter.
    EditData->installEventFilter(this);
    EditFileName->installEventFilter(this);

    LabelLevel = label(QStringLiteral("Level"), QStringLiteral("LabelLevel"));
    ComboBoxLevel = new DropDownComboBox(pnlContainer);
    ComboBoxLevel->setObjectName(QStringLiteral("ComboBoxLevel"));
    LabelTasks = label(QStringLiteral("Common Tasks"), QStringLiteral("LabelTasks"));
    comboboxTasks = new DropDownComboBox(pnlContainer);
    comboboxTasks->setObjectName(QStringLiteral("comboboxTasks"));
    for (DropDownComboBox* box : {ComboBoxLevel, comboboxTasks}) {
        // A plain list below the box, not a menu over it.
        box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        box->setMaxVisibleItems(11);
        // A minimum length of one character stops a long item from widening the box; its width
        // comes only from LayOutPanel.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(1);
    }
    // Each level's index in the list is its position in LevelTitles, whose texts are Cp1252 bytes.
    for (std::string_view title : LevelTitles) {
        ComboBoxLevel->addItem(FromCp1252(title));
    }
    // The lists start with nothing chosen and cannot be used.
    ComboBoxLevel->setCurrentIndex(-1);
    ComboBoxLevel->setEnabled(false);
    comboboxTasks->setEnabled(false);
    // activated fires only on the player's choice, not on setCurrentIndex, so setting a list from
    // code does not run its handler.
    connect(ComboBoxLevel, &QComboBox::activated, this, &TFormMain::ComboBoxLevelChange);
    connect(ComboBoxLevel, &DropDownComboBox::dropDown, this, &TFormMain::ComboBoxLevelDropDown);
    connect(comboboxTasks, &QComboBox::activated, this, &TFormMain::comboboxTasksChange);
    connect(comboboxTasks, &DropDownComboBox::dropDown, this, &TFormMain::comboboxTasksDropDown);

    auto button = [this](const QString& text, const QString& name, const QString& picture) {
        auto* b = new QToolButton(pnlContainer);
        b->setObjectName(name);
        b->setText(text);
        // From the file name, so the "@2x" picture is used on scaled screens.
        b->setIcon(QIcon(QStringLiteral(":/images/") + picture));
        b->setIconSize(QSize(24, 28));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        // Like a speed button: clicking it leaves the focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    btnOpen = button(QStringLiteral("Open"), QStringLiteral("btnOpen"), QStringLiteral("open.png"));
    btnSave = button(QStringLiteral("Save"), QStringLiteral("btnSave"), QStringLiteral("save.png"));
    connect(btnOpen, &QToolButton::clicked, this, &TFormMain::btnOpenClick);
    connect(btnSave, &QToolButton::clicked, this, &TFormMain::btnSaveClick);
    btnBackups = MakeBackupsButton(pnlContainer);
    // The Backups handler runs inside Handle, so a UserError it throws goes to the error box.
    connect(btnBackups, &QToolButton::clicked, this,
            [this] { Handle([&] { btnBackupsClick(); }); });

    MemoLog = new ActivityLog(this);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setFixedHeight(kLogHeight);
    // The first two lines are plain and the third is bold; this needs InitialLogLines to return at
    // least three lines.
    const QStringList initial = InitialLogLines();
    MemoLog->AppendLine(initial[0]);
    MemoLog->AppendLine(initial[1]);
    MemoLog->AppendLine({{initial[2], true}});
    connect(MemoLog, &ActivityLog::linkClicked, this, &TFormMain::MemoLogURLClick);

    fileWatcher = new QFileSystemWatcher(this);
    fileWatcher->setObjectName(QStringLiteral("fileWatcher"));
    fileWatcherSettle_ = new QTimer(this);
    fileWatcherSettle_->setSingleShot(true);
    fileWatcherSettle_->setInterval(kDiskSettle);
    // Every change restarts the single-shot timer, so a burst such as a temporary write followed
    // by a rename gives one fileWatcherChange, kDiskSettle after the last event.
    connect(fileWatcher, &QFileSystemWatcher::fileChanged, fileWatcherSettle_,
            qOverload<>(&QTimer::start));
    connect(fileWatcher, &QFileSystemWatcher::directoryChanged, fileWatcherSettle_,
            qOverload<>(&QTimer::start));
    connect(fileWatcherSettle_, &QTimer::timeout, this, &TFormMain::fileWatcherChange);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 for the tree only; with no margins or spacing the panel and the log sit flush
    // below it.
    layout->addWidget(tree, 1);
    layout->addWidget(pnlContainer);
    layout->addWidget(MemoLog);

    // The tab order is not the panel's top-to-bottom order: File Name comes before Value, and
    // Common Tasks before Level.
    setTabOrder(tree, EditFileName);
    setTabOrder(EditFileName, EditData);
    setTabOrder(EditData, comboboxTasks);
    setTabOrder(comboboxTasks, ComboBoxLevel);
    setTabOrder(ComboBoxLevel, MemoLog);

    // Over the tree, out of the layout: hidden, the window is as designed.
    findBar_ = new FindBar(tree, this);
    // A find also runs inside Handle, so a UserError it throws is reported rather than escaping.
    connect(findBar_, &FindBar::findRequested, this, [this](FindDirection direction, bool again) {
        Handle([&] { RunFind(direction, again); });
    });
    // Closing the bar gives the focus back to the tree.
    connect(findBar_, &FindBar::closed, this, [this] { tree->setFocus(Qt::OtherFocusReason); });
    // The tree learns how much of its bottom the bar covers.
    connect(findBar_, &FindBar::coverChanged, tree, &EntryTreeView::SetCoveredBottom);
    // The filter shares the find box's row; closing the row shows the whole tree.
    filterBar_ = new FilterBar(model_, tree, findBar_);
    findBar_->AddBeside(filterBar_);
    connect(findBar_, &FindBar::closed, filterBar_, &FilterBar::Clear);
    // When the filter hides the selected entry, the value box is cleared by showing an empty
    // ValueShown.
    connect(filterBar_, &FilterBar::selectionHidden, this, [this] { ShowValue(ValueShown{}); });
    // Shortcuts, not controls: the layout and the tab order stay as they are.
    // A focused line box takes its own undo keys first.
    auto shortcut = [this](const QKeySequence& keys, auto slot) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, [this] { findBar_->Open(); });
    shortcut(QKeySequence(Qt::Key_F3),
             [this] { Handle([&] { RunFind(FindDirection::Forward, true); }); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3),
             [this] { Handle([&] { RunFind(FindDirection::Backward, true); }); });
    // Redo has two keys, Ctrl+Shift+Z and Ctrl+Y; both run the same slot.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &TFormMain::Undo);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TFormMain::Redo);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &TFormMain::Redo);

    // Because the minimum is the design size, dx in LayOutPanel is never negative for a laid-out
    // panel.
    setMinimumSize(kDesignWidth, kDesignHeight);
    resize(kDesignWidth, kDesignHeight);
    LayOutPanel();
}

void TFormMain::LayOutPanel() {
    // Design places at 451 pixels; the extra width goes to the boxes and
    // the buttons keep their distance from the right edge.
    const int dx = pnlContainer->width() - kDesignWidth;
    // Puts the label at the box's x, with its bottom 3 pixels above the box's top.
    auto above = [](QLabel* l, const QWidget* box) {
        const QSize s = l->sizeHint();
        l->setGeometry(box->x(), box->y() - 3 - s.height(), s.width(), s.height());
    };
    EditData->setGeometry(7, 20, 433 + dx, 21);
    above(EditDataLabel, EditData);
    EditFileName->setGeometry(7, 63, 433 + dx, 21);
    above(EditFileNameLabel, EditFileName);
    LabelLevel->setGeometry(QRect(QPoint(8, 90), LabelLevel->sizeHint()));
    ComboBoxLevel->setGeometry(7, 105, 433 + dx, 22);
    LabelTasks->setGeometry(QRect(QPoint(8, 133), LabelTasks->sizeHint()));
    // The task list is narrower so that Open (x 254 to 344) and Save (x 350 to 440) fit to its
    // right; 440 is also the right edge of the full-width boxes (7 + 433).
    comboboxTasks->setGeometry(7, 148, 241 + dx, 22);
    btnOpen->setGeometry(254 + dx, 133, 90, 45);
    btnSave->setGeometry(350 + dx, 133, 90, 45);
    // This comes after the task list is placed, because the Backups button takes its right edge
    // from the task list's new geometry.
    PlaceBackupsButton(btnBackups, comboboxTasks);
}

void TFormMain::CreateShortcuts() {
    auto shortcut = [this](QToolButton* button, QKeyCombination keys, const QString& what,
                           void (TFormMain::*handler)()) {
        auto* s = new QShortcut(QKeySequence(keys), this);
        // Named after its button plus "Shortcut", such as btnOpenShortcut, so it can be found by
        // object name.
        s->setObjectName(button->objectName() + QStringLiteral("Shortcut"));
        connect(s, &QShortcut::activated, this, handler);
        // The tooltip shows the keys as the platform writes them, such as "Open a saved game
        // (Ctrl+O)".
        button->setToolTip(
            QStringLiteral("%1 (%2)").arg(what, s->key().toString(QKeySequence::NativeText)));
    };
    shortcut(btnOpen, Qt::CTRL | Qt::Key_O, QStringLiteral("Open a saved game"),
             &TFormMain::btnOpenClick);
    shortcut(btnSave, Qt::CTRL | Qt::Key_S, QStringLiteral("Save the changes to the file"),
             &TFormMain::btnSaveClick);
}

} // namespace velmoria
