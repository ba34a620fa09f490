/*
 * The main window of the save editor: an entry tree with a find-and-filter row floating over its
 * foot, a fixed-height panel of value, name, level and task boxes, and a log. Each handler runs
 * inside Handle, which turns user errors into a message box. Opening goes through OpenFile, which
 * keeps the model in replace mode while the session reloads. Box edits are committed when the
 * focus leaves a box, on save, and before closing or replacing the save. A file watcher with a
 * settle timer decides when to reread the save after changes on disk.
 */
#include "window/MainFrm.h"

#include "document/LevelTable.h"
#include "document/SaveFile.h"
#include "document/TypedText.h"
#include "document/UserErrors.h"
#include "games/SaveFinder.h"
#include "session/DiskChange.h"
#include "session/EditorTexts.h"
#include "session/FindRequest.h"
#include "session/OpenReport.h"
#include "session/ShownLine.h"
#include "session/TaskChoice.h"
#include "session/UnsavedQuestion.h"
#include "tasks/FindBoxMatcher.h"
#include "tasks/TaskList.h"
#include "window/Cp1252Text.h"
#include "window/EntryTreeView.h"
#include "window/FilterBar.h"
#include "window/FindBar.h"
#include "window/FixedRowDelegate.h"
#include "window/LogText.h"
#include "window/PathBridge.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <optional>

// Resources compiled into a static library are registered by hand.
static void InitWindowResources() {
    // The constructor calls this before any picture is loaded. Q_INIT_RESOURCE cannot be used
    // inside a namespace, hence the free function.
    Q_INIT_RESOURCE(images);
}

namespace velmoria {
namespace {

// Fixed row height for the delegate. With uniform row heights the view need not measure each row.
constexpr int kRowHeight = 18;
// The edit panel's fixed height. Its children are placed by hand in LayOutPanel, not by a layout.
constexpr int kPanelHeight = 184;
constexpr int kLogHeight = 65;

QPixmap Picture(const QString& name) {
    return QPixmap(QStringLiteral(":/images/") + name);
}

// What tells one version of the file on disk from the next; none when no
// file is there.
std::optional<std::string> DiskVersion(const QString& path) {
    const QFileInfo now(path);
    if (!now.exists()) {
        return std::nullopt;
    }
    // A change in any one of size, modification time or metadata change time gives a different
    // string. A caller only compares the strings.
    return QStringLiteral("%1 %2 %3")
        .arg(now.size())
        .arg(now.lastModified().toMSecsSinceEpoch())
        .arg(now.metadataChangeTime().toMSecsSinceEpoch())
        .toStdString();
}

QIcon ApplicationIcon() {
    QIcon icon;
    // A size whose picture does not load is skipped, so the icon holds only the pictures that
    // exist.
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
        const QPixmap p = Picture(QStringLiteral("icon-%1.png").arg(size));
        if (!p.isNull()) {
            icon.addPixmap(p);
        }
    }
    return icon;
}

} // namespace

QStringList InitialLogLines() {
    QStringList lines;
    // The constructor reads the first three of these lines by index.
    for (const std::string& line : OpeningLogLines()) {
        lines << QString::fromStdString(line);
    }
    return lines;
}

TFormMain::TFormMain(const QString& iniPath, EditorDialogs* seam, QWidget* parent)
    : QWidget(parent), seam_(seam), iniPath_(iniPath) {
    InitWindowResources();
    // A null seam makes the window create and own a desktop seam for its dialogs. A seam passed in
    // is used but not owned.
    if (seam_ == nullptr) {
        ownSeam_ = std::make_unique<DesktopUiSeam>(this);
        seam_ = ownSeam_.get();
    }
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QString::fromStdString(WindowTitle()));
    setWindowIcon(ApplicationIcon());
    QFont f = QApplication::font();
    f.setPointSize(8);
    setFont(f);
    CreateControls();
    CreateShortcuts();
    setAcceptDrops(true);
    // FormCreate runs last because it fills the tasks box, which CreateControls made.
    FormCreate();
}

TFormMain::~TFormMain() {
    // The view lets go of the model before the document it shows goes.
    tree->setModel(nullptr);
    // Only after the view has let go does the model drop its pointer to the session's tree, so
    // neither is left showing a tree that is gone.
    model_->SetTree(nullptr);
}

void TFormMain::CreateControls() {
    model_ = new EntryTreeModel(this);
    // The model points at the session's own tree; the tree is not copied.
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
        // setStyle does not take ownership, so the tree is made the style's parent to delete it.
        // If the style cannot be created, the platform style stays.
        lines->setParent(tree);
        tree->setStyle(lines);
    }
    tree->setModel(model_);
    tree->ShowColumns();
    // The selection model exists only once the model is set, so this connect must follow setModel.
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormMain::treeChange);
    connect(tree, &QTreeView::expanded, this, &TFormMain::treeExpanded);

    pnlContainer = new QFrame(this);
    pnlContainer->setObjectName(QStringLiteral("pnlContainer"));
    pnlContainer->setFrameShape(QFrame::NoFrame);
    pnlContainer->setFixedHeight(kPanelHeight);
    // The panel's resizes reach eventFilter, which places its children again through LayOutPanel.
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
    // Focus leaving either box and file drops on either box are handled in eventFilter.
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
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(1);
    }
    for (std::string_view title : LevelTitles) {
        ComboBoxLevel->addItem(FromCp1252(title));
    }
    // -1 shows no level and keeps the box disabled until a save opens.
    ComboBoxLevel->setCurrentIndex(-1);
    ComboBoxLevel->setEnabled(false);
    comboboxTasks->setEnabled(false);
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

    MemoLog = new ActivityLog(this);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setFixedHeight(kLogHeight);
    const QStringList initial = InitialLogLines();
    MemoLog->AppendLine(initial[0]);
    MemoLog->AppendLine(initial[1]);
    // The third opening line is given as a link piece, so the log can open it.
    MemoLog->AppendLine({{initial[2], true}});
    connect(MemoLog, &ActivityLog::linkClicked, this, &TFormMain::MemoLogURLClick);

    fileWatcher = new QFileSystemWatcher(this);
    fileWatcher->setObjectName(QStringLiteral("fileWatcher"));
    fileWatcherSettle_ = new QTimer(this);
    fileWatcherSettle_->setSingleShot(true);
    // Each file or folder change restarts the single-shot timer, so a burst of changes leads to
    // one look once kDiskSettle passes with no further change.
    fileWatcherSettle_->setInterval(kDiskSettle);
    connect(fileWatcher, &QFileSystemWatcher::fileChanged, fileWatcherSettle_,
            qOverload<>(&QTimer::start));
    connect(fileWatcher, &QFileSystemWatcher::directoryChanged, fileWatcherSettle_,
            qOverload<>(&QTimer::start));
    connect(fileWatcherSettle_, &QTimer::timeout, this, &TFormMain::fileWatcherChange);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tree, 1);
    layout->addWidget(pnlContainer);
    layout->addWidget(MemoLog);

    setTabOrder(tree, EditFileName);
    setTabOrder(EditFileName, EditData);
    setTabOrder(EditData, comboboxTasks);
    setTabOrder(comboboxTasks, ComboBoxLevel);
    setTabOrder(ComboBoxLevel, MemoLog);

    // Over the tree, out of the layout: hidden, the window is as designed.
    findBar_ = new FindBar(tree, this);
    connect(findBar_, &FindBar::findRequested, this, [this](FindDirection direction, bool again) {
        // Handle sits inside the lambda, so a user error raised by a search becomes a message box.
        Handle([&] { RunFind(direction, again); });
    });
    // Closing the box gives the focus back to the tree.
    connect(findBar_, &FindBar::closed, this, [this] { tree->setFocus(Qt::OtherFocusReason); });
    connect(findBar_, &FindBar::coverChanged, tree, &EntryTreeView::SetCoveredBottom);
    // The filter shares the find box's row; closing the row shows the whole tree.
    filterBar_ = new FilterBar(model_, tree, findBar_);
    findBar_->AddBeside(filterBar_);
    // Closing the row also clears the filter, so the whole tree shows again.
    connect(findBar_, &FindBar::closed, filterBar_, &FilterBar::Clear);
    // When the filter hides the selected entry, the value box is emptied to match.
    connect(filterBar_, &FilterBar::selectionHidden, this, [this] { ShowValue(ValueShown{}); });
    // Shortcuts, not controls: the layout and the tab order stay as they are.
    // A focused line box takes its own undo keys first.
    auto shortcut = [this](const QKeySequence& keys, auto slot) {
        // Each shortcut is owned by the window. The slot may be a lambda or a member function
        // pointer.
        connect(new QShortcut(keys, this), &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, [this] { findBar_->Open(); });
    shortcut(QKeySequence(Qt::Key_F3),
             [this] { Handle([&] { RunFind(FindDirection::Forward, true); }); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3),
             [this] { Handle([&] { RunFind(FindDirection::Backward, true); }); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &TFormMain::Undo);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TFormMain::Redo);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &TFormMain::Redo);

    // FitToScreen may lower this minimum later, on a screen too small for the design size.
    setMinimumSize(kDesignWidth, kDesignHeight);
    resize(kDesignWidth, kDesignHeight);
    LayOutPanel();
}

void TFormMain::LayOutPanel() {
    // Design places at 451 pixels; the extra width goes to the boxes and
    // the buttons keep their distance from the right edge.
    const int dx = pnlContainer->width() - kDesignWidth;
    auto above = [](QLabel* l, const QWidget* box) {
        const QSize s = l->sizeHint();
        // Each label sits 3 pixels above its box, left-aligned with it, at its own preferred size.
        l->setGeometry(box->x(), box->y() - 3 - s.height(), s.width(), s.height());
    };
    // Example: a panel 49 pixels wider than kDesignWidth gives dx 49. EditData becomes 482 wide
    // and btnSave moves to x 399; the left edges stay put.
    EditData->setGeometry(7, 20, 433 + dx, 21);
    above(EditDataLabel, EditData);
    EditFileName->setGeometry(7, 63, 433 + dx, 21);
    above(EditFileNameLabel, EditFileName);
    LabelLevel->setGeometry(QRect(QPoint(8, 90), LabelLevel->sizeHint()));
    ComboBoxLevel->setGeometry(7, 105, 433 + dx, 22);
    LabelTasks->setGeometry(QRect(QPoint(8, 133), LabelTasks->sizeHint()));
    comboboxTasks->setGeometry(7, 148, 241 + dx, 22);
    btnOpen->setGeometry(254 + dx, 133, 90, 45);
    btnSave->setGeometry(350 + dx, 133, 90, 45);
}

template <class F> void TFormMain::Handle(F&& handler) {
    // Only what the player's files or choices caused is theirs to read; a
    // fault of the program goes on to end it rather than pose as their error.
    try {
        handler();
    } catch (const UserError& e) {
        ReportError(QString::fromStdString(e.what()));
    } catch (const std::bad_alloc&) {
        // A save too big for this machine: said as the core says it, not as
        // the library's "std::bad_alloc".
        ReportError(QString::fromUtf8(NoMemoryForSaveReason().data(),
                                      static_cast<qsizetype>(NoMemoryForSaveReason().size())));
    }
}

void TFormMain::ReportError(const QString& message) {
    // The message is shaped by ErrorReportText and shown under the program's title through the
    // seam.
    seam_->ShowError(ProgramTitle().toStdString(), ErrorReportText(message.toStdString()));
}

void TFormMain::Log(const QString& line, bool bold) {
    MemoLog->AppendLine(line, bold);
}

void TFormMain::Log(const SessionLine& line) {
    // LineToShow decides the pieces and which of them may become links.
    const ShownLine shown = LineToShow(line);
    MemoLog->AppendLine(LogPieces(shown), shown.bold);
}

QString TFormMain::OpenPath() const {
    return FromFsPath(session_.Path());
}

NodeId TFormMain::FocusedNode() const {
    // This is the view's current index, which may be set without a row being selected.
    return model_->NodeOf(tree->currentIndex());
}

void TFormMain::FormCreate() {
    Handle([&] {
        // Starts from a closed session, disabled boxes and an empty task list, whatever was there
        // before.
        session_.Close();
        EditData->setEnabled(false);
        EditFileName->setEnabled(false);
        comboboxTasks->clear();
        tasks_.SetTasks({});
        // If the ini file cannot be made, the player is told and terminateRequested_ is set. The
        // tasks are still loaded afterwards.
        if (EnsureIniFile(ToFsPath(iniPath_)) == EnsureResult::CannotCreate) {
            seam_->ShowMessage(std::string(kIniCreateFailedMessage));
            terminateRequested_ = true;
        }
        TaskList tasks = LoadTasks(ToFsPath(iniPath_));
        for (const std::string& description : tasks.descriptions) {
            comboboxTasks->addItem(FromCp1252(description));
        }
        // A program about to end has said why in its message box.
        if (const std::optional<LogLine> none = NoTasksLine(tasks, ToFsPath(iniPath_));
            none && !terminateRequested_) {
            Log(SessionLine{*none});
        }
        // No task is preselected.
        comboboxTasks->setCurrentIndex(-1);
        tasks_.SetTasks(std::move(tasks.TaskItemNames));
    });
}

void TFormMain::FormClose() {
    // The model stays in replace mode while the session closes, so the view never reads a tree
    // that is half gone.
    model_->BeginReplace();
    session_.Close();
    model_->EndReplace();
    tasks_.SetTasks({});
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // A refusal or a cancel at the unsaved-changes question keeps the window open.
    if (!SettleUnsavedChanges(kBeforeClosing)) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TFormMain::SettleUnsavedChanges(std::string_view before) {
    // goOn stays false when Handle catches an error, so a failure while settling cancels the close
    // or the open.
    bool goOn = false;
    Handle([&] {
        const BoxEdits edits = PendingEdits();
        const UnsavedReport report = velmoria::SettleUnsavedChanges(
            session_, *seam_, edits,
            VisibleControls(QFileInfo(OpenPath()).fileName()).toStdString(), before);
        ShowSaveReport(edits, report.save);
        goOn = report.goOn;
    });
    return goOn;
}

void TFormMain::UpdateTitle() {
    if (!session_.IsOpen()) {
        setWindowTitle(QString::fromStdString(WindowTitle()));
        setWindowModified(false);
        return;
    }
    QString name = VisibleControls(QFileInfo(OpenPath()).fileName());
    // A literal "[*]" in the file name is doubled. Qt shows "[*][*]" as the text "[*]", not as the
    // modified mark.
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    // Qt puts the system's own mark of unsaved changes at "[*]".
    setWindowTitle(QString::fromStdString(WindowTitle(name.toStdString(), "[*]")));
    setWindowModified(HasUnsavedChanges());
}

void TFormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // shown_ limits the fitting to the first show, when the frame's size is known.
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
    // The room is at least 1×1, so a screen smaller than the frame still yields a valid size.
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    setMinimumSize(QSize(kDesignWidth, kDesignHeight).boundedTo(room));
    resize(size().boundedTo(room));
    // Centred, then pushed back inside where the frame sticks out.
    QRect placed(QPoint(0, 0), size() + frame);
    placed.moveCenter(area.center());
    // Example: an area 1920 wide from 0 and a placed rect 2000 wide. min(left, 1919 - 2000 + 1 =
    // -80) is at most -80, and max(0, that) is 0. The left edge stays on screen; the right edge
    // sticks out.
    placed.moveLeft(
        std::max(area.left(), std::min(placed.left(), area.right() - placed.width() + 1)));
    placed.moveTop(
        std::max(area.top(), std::min(placed.top(), area.bottom() - placed.height() + 1)));
    move(placed.topLeft());
}

void TFormMain::CreateShortcuts() {
    auto shortcut = [this](QToolButton* button, QKeyCombination keys, const QString& what,
                           void (TFormMain::*handler)()) {
        auto* s = new QShortcut(QKeySequence(keys), this);
        s->setObjectName(button->objectName() + QStringLiteral("Shortcut"));
        connect(s, &QShortcut::activated, this, handler);
        // The tooltip gives the key in the platform's own notation after the description.
        button->setToolTip(
            QStringLiteral("%1 (%2)").arg(what, s->key().toString(QKeySequence::NativeText)));
    };
    shortcut(btnOpen, Qt::CTRL | Qt::Key_O, QStringLiteral("Open a saved game"),
             &TFormMain::btnOpenClick);
    shortcut(btnSave, Qt::CTRL | Qt::Key_S, QStringLiteral("Save the changes to the file"),
             &TFormMain::btnSaveClick);
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // The drag is accepted only when at least one URL is a local file; otherwise it is refused.
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); })) {
        event->acceptProposedAction();
    }
}

void TFormMain::dropEvent(QDropEvent* event) {
    if (OpenDropped(event->mimeData())) {
        event->acceptProposedAction();
    }
}

bool TFormMain::OpenDropped(const QMimeData* data) {
    QStringList files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files << url.toLocalFile();
        }
    }
    // With no local file the drop is not taken, and the caller leaves the event unaccepted.
    if (files.isEmpty()) {
        return false;
    }
    // A drop replaces the open save as Open does, so it asks the same question.
    if (session_.IsOpen() && !SettleUnsavedChanges(kBeforeOpeningAnother)) {
        // Returns true: the drop was dealt with even though the player kept the open save.
        return true;
    }
    // Only the first file is opened; the log says how many others were ignored.
    OpenFile(files.front());
    if (files.size() > 1) {
        Log(QStringLiteral("Dropped %1 files: opened only the first, ignored the other %2")
                .arg(files.size())
                .arg(files.size() - 1));
    }
    return true;
}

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
        // Drags with no local file fall through to the box, which handles its own text drops.
        if (std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); })) {
            if (event->type() == QEvent::Drop) {
                OpenDropped(drop->mimeData());
            }
            // DragEnter and DragMove are accepted too, so the box lets the file drop happen at
            // all.
            drop->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut &&
               (watched == EditData || watched == EditFileName)) {
        // Only the focus moving to another control of this window counts
        // as leaving the box; a menu or another program taking it does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // EditDataExit commits only the value and EditFileNameExit only the name. The event then
        // still goes on to the base filter and the box.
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

void TFormMain::btnOpenClick() {
    Handle([&] {
        if (session_.IsOpen() && !SettleUnsavedChanges(kBeforeOpeningAnother)) {
            return;
        }
        const std::filesystem::path path = seam_->OpenFileName(OpenQuestion(openFolders_));
        // An empty path means the dialog was cancelled.
        if (path.empty()) {
            return;
        }
        OpenFile(FromFsPath(path));
    });
}

void TFormMain::OpenFile(const QString& path) {
    Handle([&] {
        // A reread keeps the remembered folder and, below, the log.
        if (!rereading_) {
            openFolders_.RememberFolderOf(ToFsPath(path));
        }
        // The view sees the tree again only once it is complete, also when
        // opening fails half-way.
        struct Replace {
            EntryTreeModel* model;
            explicit Replace(EntryTreeModel* m) : model(m) { model->BeginReplace(); }
            ~Replace() { model->EndReplace(); }
            Replace(const Replace&) = delete;
            Replace& operator=(const Replace&) = delete;
        };
        // The guard is held in an optional so it can end early with reset() once the name and
        // level are set. It still ends the replace on any return or throw.
        std::optional<Replace> replace(std::in_place, model_);
        // Closed first: the watch and the title go with the save shown.
        session_.Close();
        // With the session just closed, this only removes the old watches.
        WatchOpenFile();
        diskChange_.Forget();
        shownValue_.clear();
        shownName_.clear();
        UpdateTitle();
        comboboxTasks->setEnabled(false);
        comboboxTasks->setCurrentIndex(-1);
        tasks_.Forget();
        ComboBoxLevel->setEnabled(false);
        ComboBoxLevel->setCurrentIndex(-1);
        EditData->setEnabled(false);
        EditData->SetValue(QString());
        EditFileName->setEnabled(false);
        if (!rereading_) {
            MemoLog->clear();
        }
        EditFileName->clear();

        const OpenReport report = OpenAndReport(
            session_, ToFsPath(path), rereading_ ? OpenKind::ReadAgain : OpenKind::Chosen);
        // On failure the boxes stay disabled and empty; the guard ends the replace on return.
        if (!report.opened) {
            for (const SessionLine& line : report.lines) {
                Log(line);
            }
            return;
        }
        EditFileName->setText(FromCp1252(doc_.SaveName()));
        shownName_ = EditFileName->text();
        ComboBoxLevel->setCurrentIndex(doc_.LevelIndex());
        // The view gets the new tree here, before logging and before the boxes are enabled.
        replace.reset();
        for (const SessionLine& line : report.lines) {
            Log(line);
        }
        UpdateTitle();
        comboboxTasks->setCurrentIndex(-1);
        MarkTasksInSave();
        comboboxTasks->setEnabled(true);
        ComboBoxLevel->setEnabled(true);
        EditFileName->setEnabled(true);
        // Now that the session is open, the new file and its folder are watched.
        WatchOpenFile();
    });
}

void TFormMain::WatchOpenFile() {
    // Both lists are emptied before any path is added, so only the open save is watched.
    if (!fileWatcher->files().isEmpty()) {
        fileWatcher->removePaths(fileWatcher->files());
    }
    if (!fileWatcher->directories().isEmpty()) {
        fileWatcher->removePaths(fileWatcher->directories());
    }
    if (!session_.IsOpen() || OpenPath().isEmpty()) {
        return;
    }
    // The folder sees a file renamed over the save; the file, a write in
    // place, which a watch of the folder does not report here (inotify tells
    // Qt of the folder's names only).
    const QFileInfo file(OpenPath());
    fileWatcher->addPath(FromFsPath(WatchedFolder(ToFsPath(OpenPath()))));
    if (file.exists()) {
        fileWatcher->addPath(file.absoluteFilePath());
    }
}

bool TFormMain::EditLeftInBox() const {
    // Text equal to what was last shown or stored does not count as an edit.
    return (EditData->isEnabled() && EditData->text() != shownValue_) ||
           (EditFileName->isEnabled() && EditFileName->text() != shownName_);
}

void TFormMain::fileWatcherChange() {
    Handle([&] {
        DiskSight sight;
        // Whether a modal dialog is open is part of what the disk-change logic weighs.
        sight.questionOpen = QApplication::activeModalWidget() != nullptr;
        sight.version = DiskVersion(OpenPath());
        sight.editInBox = EditLeftInBox();
        sight.selected = FocusedNode();
        sight.taskOfSelected = tasks_.TaskOf(sight.selected);
        const DiskChangeStep step = diskChange_.Look(session_, sight);
        if (step.action == DiskChangeStep::Action::Wait) {
            // Wait restarts the settle timer, so the disk is looked at again later.
            fileWatcherSettle_->start();
            return;
        }
        // A file renamed over the save is a new file to watch.
        WatchOpenFile();
        for (const SessionLine& line : step.lines) {
            Log(line);
        }
        if (step.action != DiskChangeStep::Action::Reread) {
            return;
        }
        // rereading_ is true only during this OpenFile and is put back even if it throws.
        const QScopedValueRollback<bool> again(rereading_, true);
        const QString path = OpenPath();
        OpenFile(path);
        // The entry and task that were chosen before are looked up again in the reread tree.
        const Reselected kept = ReselectAfterReread(session_, step, tasks_);
        if (kept.node != kNoNode) {
            JumpTo(kept.node);
        }
        if (kept.task >= 0) {
            comboboxTasks->setCurrentIndex(kept.task);
        }
    });
}

void TFormMain::MarkTasksInSave() {
    // Only a QStandardItemModel lets single items be disabled; otherwise nothing is marked.
    auto* items = qobject_cast<QStandardItemModel*>(comboboxTasks->model());
    if (items == nullptr) {
        return;
    }
    for (int i = 0; i < comboboxTasks->count(); ++i) {
        if (QStandardItem* item = items->item(i)) {
            // A task whose entry this save lacks stays listed but disabled, with a tooltip saying
            // why.
            const bool inSave = tasks_.InSave(session_, static_cast<std::size_t>(i));
            item->setEnabled(inSave);
            item->setToolTip(inSave
                                 ? QString()
                                 : QString::fromUtf8(kNotInThisSave.data(), kNotInThisSave.size()));
        }
    }
}

BoxEdits TFormMain::PendingEdits(bool value, bool saveName) const {
    BoxEdits edits;
    // Only what the player changed is committed: a value or name shown and
    // left alone stays as read, blanks and all.
    const NodeId k = FocusedNode();
    // A value edit needs a focused entry, a non-empty tree, an enabled box and a value different
    // from the one shown.
    if (value && k != kNoNode && doc_.Tree().TopLevelCount() != 0 && EditData->isEnabled() &&
        EditData->Value() != shownValue_) {
        const TypedText typed = TakeTypedText(TypedField::Value, EditData->Value());
        edits.valueNode = k;
        // The typed bytes go with any refusal; the commit decides what is stored.
        edits.value = TypedBytes{typed.bytes, typed.refusal};
    }
    // Disabling the box while it has the focus (Open) is no edit.
    if (saveName && EditFileName->isEnabled() && EditFileName->text() != shownName_) {
        const TypedText name = TakeTypedText(TypedField::SaveName, EditFileName->text());
        edits.saveName = TypedBytes{name.bytes, name.refusal};
    }
    return edits;
}

void TFormMain::ShowSaveReport(const BoxEdits& edits, const SaveReport& report) {
    if (edits.value) {
        const NodeId k = edits.valueNode;
        if (report.value.outcome == CommitResult::Outcome::Refused) {
            // A refused value is put back to the stored one, and that becomes the new baseline.
            EditData->SetValue(FromCp1252(doc_.Tree().Value(k)));
            shownValue_ = EditData->Value();
        } else {
            if (report.value.Changed()) {
                // Only a real change makes the model redraw the node's row.
                model_->NodeChanged(k);
            }
            shownValue_ = EditData->Value();
        }
    }
    if (edits.saveName) {
        const QString stored = FromCp1252(doc_.SaveName());
        // The stored name may differ from the typed one, so the box is set to the stored name. It
        // is set only when different, which keeps the cursor otherwise.
        if (EditFileName->text() != stored) {
            EditFileName->setText(stored);
        }
        shownName_ = stored;
    }
    for (const SessionLine& line : report.lines) {
        Log(line);
    }
    UpdateTitle();
    if (report.error) {
        ReportError(QString::fromStdString(*report.error));
    }
}

bool TFormMain::SaveToFile() {
    const BoxEdits edits = PendingEdits();
    const SaveReport report = SaveWithBoxes(session_, *seam_, edits);
    ShowSaveReport(edits, report);
    // True only when the file was written.
    return report.written;
}

void TFormMain::btnSaveClick() {
    Handle([&] { SaveToFile(); });
}

void TFormMain::treeChange() {
    Handle([&] {
        // With an empty tree, no selection, or a row with no node, the value box is left as it is.
        if (doc_.Tree().TopLevelCount() == 0) {
            return;
        }
        const QModelIndexList selected = tree->selectionModel()->selectedIndexes();
        if (selected.isEmpty()) {
            return;
        }
        const NodeId k = model_->NodeOf(selected.front());
        if (k == kNoNode) {
            return;
        }
        ShowValue(ValueShownFor(doc_.Tree(), k));
        // Moving to any other entry than the one the task chose clears it.
        if (tasks_.Moved(FocusedNode())) {
            comboboxTasks->setCurrentIndex(-1);
        }
    });
}

void TFormMain::ShowValue(const ValueShown& shown) {
    EditData->SetValue(FromCp1252(shown.bytes));
    EditData->setEnabled(shown.editable);
    // shownValue_ is the baseline that PendingEdits and EditLeftInBox compare against.
    shownValue_ = EditData->Value();
}

void TFormMain::treeExpanded(const QModelIndex& index) {
    // Show as many of the new children as fit, the opened node staying in view.
    const int children = model_->rowCount(index);
    if (children > 0) {
        // Example: opening a node with 30 children scrolls to child 29 first, then back to the
        // node, so as many children show as fit and the node stays in view.
        tree->scrollTo(model_->index(children - 1, 0, index), QAbstractItemView::EnsureVisible);
        tree->scrollTo(index, QAbstractItemView::EnsureVisible);
    }
}

void TFormMain::EditDataExit() {
    Handle([&] {
        // Only the value is taken here; the name box commits when it loses the focus itself.
        const BoxEdits edits = PendingEdits(true, false);
        if (edits.value) {
            ShowSaveReport(edits, CommitBoxes(session_, edits));
        }
    });
}

void TFormMain::EditFileNameExit() {
    Handle([&] {
        const BoxEdits edits = PendingEdits(false, true);
        if (edits.saveName) {
            ShowSaveReport(edits, CommitBoxes(session_, edits));
        }
    });
}

void TFormMain::ComboBoxLevelChange(int index) {
    Handle([&] {
        // SetLevel decides whether the index is a change; an unchanged level logs nothing.
        const CommitResult result = session_.SetLevel(index);
        if (result.Changed()) {
            Log(*result.log);
            UpdateTitle();
        }
    });
}

void TFormMain::ComboBoxLevelDropDown() {
    // The list is widened before it opens, so long items show whole.
    Handle([&] { ComboBoxLevel->WidenToWidestItem(); });
}

void TFormMain::comboboxTasksDropDown() {
    Handle([&] { comboboxTasks->WidenToWidestItem(); });
}

void TFormMain::comboboxTasksChange(int index) {
    Handle([&] {
        const TaskJump jump = tasks_.Choose(session_, index);
        if (jump.log) {
            Log(*jump.log);
        }
        if (!jump.shown) {
            // A task that cannot be shown leaves no choice in the box.
            comboboxTasks->setCurrentIndex(-1);
            return;
        }
        JumpTo(jump.node);
    });
}

void TFormMain::JumpTo(NodeId k) {
    QModelIndex index = model_->IndexOf(k);
    // When the filter hides the entry, the filter is cleared and the lookup tried again.
    if (!index.isValid() && model_->Filtered()) {
        filterBar_->Clear(); // a found entry or a task's is shown, filter or not
        index = model_->IndexOf(k);
    }
    if (index.parent().isValid()) {
        tree->expand(index.parent());
    }
    // Focus first, then select: the change handler then sees the task's node.
    tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    // The horizontal scroll is kept, as in FilterBar::Run.
    const int across = tree->horizontalScrollBar()->value();
    tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    tree->horizontalScrollBar()->setValue(across);
}

void TFormMain::RunFind(FindDirection direction, bool again) {
    const QString text = findBar_->Text();
    FindRequest request;
    // The same in-place view of the UTF-16 buffer as in the filter; `text` outlives the call.
    request.text = std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                       static_cast<std::size_t>(text.size()));
    request.values = findBar_->MatchValues();
    request.direction = direction;
    request.again = again;
    // Tells AnswerFind whether the box is visible; the answer may ask for the box to be opened.
    request.boxShown = !findBar_->isHidden();
    const FindAnswer answer = AnswerFind(doc_.Tree(), FocusedNode(), request);
    if (answer.ignored) {
        // An ignored request leaves the box and the selection untouched.
        return;
    }
    if (answer.openBox) {
        findBar_->Open();
    }
    // A miss turns the box red. A hit jumps to the entry, which may clear the filter on the way.
    findBar_->ShowResult(!answer.notFound);
    if (answer.found != kNoNode) {
        JumpTo(answer.found);
    }
}

void TFormMain::Undo() {
    Handle([&] {
        // No step means there was nothing to undo.
        if (const std::optional<StepResult> step = session_.Undo()) {
            ShowStep(*step);
        }
    });
}

void TFormMain::Redo() {
    Handle([&] {
        if (const std::optional<StepResult> step = session_.Redo()) {
            ShowStep(*step);
        }
    });
}

void TFormMain::ShowStep(const StepResult& step) {
    if (step.value) {
        model_->NodeChanged(step.node);
        // The row is redrawn and selected first. Selecting fires the tree's change handler, and
        // ShowValue then overwrites what that handler showed with the step's value.
        JumpTo(step.node);
        ShowValue(*step.value); // the value now stored
    }
    if (step.level) {
        ComboBoxLevel->setCurrentIndex(*step.level);
    }
    if (step.saveName) {
        EditFileName->setText(FromCp1252(*step.saveName));
        shownName_ = EditFileName->text();
    }
    Log(step.log);
    UpdateTitle();
}

void TFormMain::MemoLogURLClick(const QString& text) {
    Handle([&] {
        const QUrl url = ActivityLog::LinkTarget(text);
        // Only a valid target is opened; otherwise the click does nothing.
        if (url.isValid()) {
            seam_->OpenUrl(url.toString(QUrl::FullyEncoded).toStdString());
        }
    });
}

} // namespace velmoria
