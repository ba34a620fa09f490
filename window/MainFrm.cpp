#include "window/MainFrm.h"

#include "document/EditLock.h"
#include "document/LevelTable.h"
#include "document/SaveFile.h"
#include "document/TypedText.h"
#include "document/UserErrors.h"
#include "tasks/EntryFind.h"
#include "tasks/EntrySearch.h"
#include "tasks/TaskList.h"
#include "window/Cp1252Text.h"
#include "window/EntryTreeView.h"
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
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <optional>

// Resources compiled into a static library are registered by hand.
static void InitWindowResources() {
    Q_INIT_RESOURCE(images);
}

namespace velmoria {
namespace {

constexpr int kRowHeight = 18;
constexpr int kPanelHeight = 184;
constexpr int kLogHeight = 65;
const char* const kNoValueText = "<No Value>";
const char* const kTitle = "Velmoria Saved Game Editor";

QPixmap Picture(const QString& name) {
    return QPixmap(QStringLiteral(":/images/") + name);
}

QIcon ApplicationIcon() {
    QIcon icon;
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
    return {QStringLiteral("Velmoria Saved Game Editor 1.1"), QStringLiteral("By Edda Marrow"),
            QStringLiteral("https://www.marrowsoft.example/velmoria")};
}

TFormMain::TFormMain(const QString& iniPath, UiSeam* seam, QWidget* parent)
    : QWidget(parent), seam_(seam), iniPath_(iniPath) {
    InitWindowResources();
    if (seam_ == nullptr) {
        ownSeam_ = std::make_unique<DesktopUiSeam>(this);
        seam_ = ownSeam_.get();
    }
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowIcon(ApplicationIcon());
    QFont f = QApplication::font();
    f.setPointSize(8);
    setFont(f);
    CreateControls();
    CreateShortcuts();
    setAcceptDrops(true);
    FormCreate();
}

TFormMain::~TFormMain() {
    // The stack clears itself when the children go, after this window's own
    // part is gone: it must not call back into it then.
    undoStack_->disconnect(this);
    // The view lets go of the model before the document it shows goes.
    tree->setModel(nullptr);
    model_->SetTree(nullptr);
}

void TFormMain::CreateControls() {
    model_ = new EntryTreeModel(this);
    model_->SetTree(&doc_.Tree());

    tree = new EntryTreeView(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setHeaderHidden(true);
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
        lines->setParent(tree);
        tree->setStyle(lines);
    }
    tree->setModel(model_);
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormMain::treeChange);
    connect(tree, &QTreeView::expanded, this, &TFormMain::treeExpanded);

    pnlContainer = new QFrame(this);
    pnlContainer->setObjectName(QStringLiteral("pnlContainer"));
    pnlContainer->setFrameShape(QFrame::NoFrame);
    pnlContainer->setFixedHeight(kPanelHeight);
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
    MemoLog->AppendLine({{initial[2], true}});
    connect(MemoLog, &ActivityLog::linkClicked, this, &TFormMain::MemoLogURLClick);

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
        Handle([&] { RunFind(direction, again); });
    });
    connect(findBar_, &FindBar::closed, this, [this] { tree->setFocus(Qt::OtherFocusReason); });
    connect(findBar_, &FindBar::coverChanged, tree, &EntryTreeView::SetCoveredBottom);
    undoStack_ = new QUndoStack(this);
    connect(undoStack_, &QUndoStack::indexChanged, this, [this] {
        unsaved_ = saveOpen_ && !undoStack_->isClean();
        UpdateTitle();
    });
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
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &TFormMain::Undo);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TFormMain::Redo);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &TFormMain::Redo);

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
        l->setGeometry(box->x(), box->y() - 3 - s.height(), s.width(), s.height());
    };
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
    } catch (const std::bad_alloc& e) {
        ReportError(QString::fromStdString(e.what())); // a save too big for this machine
    }
}

void TFormMain::ReportError(const QString& message) {
    seam_->showError(ApplicationTitle(), ErrorReportText(message));
}

void TFormMain::Log(const QString& line, bool bold) {
    MemoLog->AppendLine(line, bold);
}

NodeId TFormMain::FocusedNode() const {
    return model_->NodeOf(tree->currentIndex());
}

void TFormMain::FormCreate() {
    Handle([&] {
        doc_.Clear();
        EditData->setEnabled(false);
        EditFileName->setEnabled(false);
        comboboxTasks->clear();
        taskItemNames_.clear();
        if (EnsureIniFile(ToFsPath(iniPath_)) == EnsureResult::CannotCreate) {
            seam_->showMessage(FromCp1252(kIniCreateFailedMessage));
            terminateRequested_ = true;
        }
        TaskList tasks = LoadTasks(ToFsPath(iniPath_));
        for (const std::string& description : tasks.descriptions) {
            comboboxTasks->addItem(FromCp1252(description));
        }
        comboboxTasks->setCurrentIndex(-1);
        taskItemNames_ = std::move(tasks.TaskItemNames);
    });
}

void TFormMain::FormClose() {
    model_->BeginReplace();
    doc_.Clear();
    model_->EndReplace();
    undoStack_->clear();
    taskItemNames_.clear();
    taskNode_ = kNoNode;
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!SettleUnsavedChanges(QStringLiteral("closing"))) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TFormMain::SettleUnsavedChanges(const QString& before) {
    // An edit still in a box counts as made.
    EditDataExit();
    EditFileNameExit();
    if (!unsaved_) {
        return true;
    }
    const QString question = QStringLiteral("Save changes to \"%1\" before %2?")
                                 .arg(VisibleControls(QFileInfo(openPath_).fileName()), before);
    switch (seam_->askSaveChanges(question)) {
    case SaveChangesAnswer::Save: {
        bool saved = false;
        Handle([&] { saved = SaveToFile(); });
        return saved;
    }
    case SaveChangesAnswer::Discard:
        return true;
    case SaveChangesAnswer::Cancel:
        break;
    }
    return false;
}

void TFormMain::UpdateTitle() {
    if (!saveOpen_) {
        setWindowTitle(QString::fromLatin1(kTitle));
        setWindowModified(false);
        return;
    }
    QString name = VisibleControls(QFileInfo(openPath_).fileName());
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(name + QStringLiteral("[*] - ") + QString::fromLatin1(kTitle));
    setWindowModified(unsaved_);
}

void TFormMain::Record(DocumentChange change) {
    undoStack_->push(new ChangeStep(
        std::move(change), [this](const DocumentChange& c, bool undo) { ApplyChange(c, undo); }));
    unsaved_ = true;
    UpdateTitle();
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

void TFormMain::CreateShortcuts() {
    auto shortcut = [this](QToolButton* button, QKeyCombination keys, const QString& what,
                           void (TFormMain::*handler)()) {
        auto* s = new QShortcut(QKeySequence(keys), this);
        s->setObjectName(button->objectName() + QStringLiteral("Shortcut"));
        connect(s, &QShortcut::activated, this, handler);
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
    if (files.isEmpty()) {
        return false;
    }
    // A drop replaces the open save as Open does, so it asks the same question.
    if (saveOpen_ && !SettleUnsavedChanges(QStringLiteral("opening another file"))) {
        return true;
    }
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

QString TFormMain::InitialOpenFolder() const {
    if (!lastOpenFolder_.isEmpty() && QFileInfo(lastOpenFolder_).isDir()) {
        return lastOpenFolder_;
    }
    const QString profiles = QStringLiteral("C:\\Program Files\\Lanternworks\\Velmoria\\Profiles");
    if (QDir::isAbsolutePath(profiles) && QFileInfo(profiles).isDir()) {
        return profiles;
    }
    return QDir::homePath();
}

void TFormMain::btnOpenClick() {
    Handle([&] {
        if (saveOpen_ && !SettleUnsavedChanges(QStringLiteral("opening another file"))) {
            return;
        }
        const QString path = seam_->openFileName(InitialOpenFolder());
        if (path.isEmpty()) {
            return;
        }
        OpenFile(path);
    });
}

void TFormMain::OpenFile(const QString& path) {
    Handle([&] {
        openPath_ = path;
        lastOpenFolder_ = QFileInfo(path).absolutePath();
        saveOpen_ = false;
        undoStack_->clear();
        unsaved_ = false;
        shownValue_.clear();
        shownName_.clear();
        UpdateTitle();
        comboboxTasks->setEnabled(false);
        comboboxTasks->setCurrentIndex(-1);
        taskNode_ = kNoNode;
        ComboBoxLevel->setEnabled(false);
        ComboBoxLevel->setCurrentIndex(-1);
        EditData->setEnabled(false);
        EditData->SetValue(QString());
        EditFileName->setEnabled(false);
        MemoLog->clear();

        // The view sees the tree again only once it is complete, also when
        // opening fails half-way.
        struct Replace {
            EntryTreeModel* model;
            explicit Replace(EntryTreeModel* m) : model(m) { model->BeginReplace(); }
            ~Replace() { model->EndReplace(); }
            Replace(const Replace&) = delete;
            Replace& operator=(const Replace&) = delete;
        };
        std::optional<Replace> replace(std::in_place, model_);
        doc_.Clear();
        EditFileName->clear();

        const OpenResult result = doc_.Open(ToFsPath(path));
        Log(QStringLiteral("Opened file \"%1\"")
                .arg(VisibleControls(QDir::toNativeSeparators(path))));
        if (result == OpenResult::Refused) {
            Log(FromCp1252(kRefusedMessage), true);
            return;
        }
        EditFileName->setText(FromCp1252(doc_.SaveName()));
        shownName_ = EditFileName->text();
        ComboBoxLevel->setCurrentIndex(doc_.LevelIndex());
        replace.reset();
        if (const std::optional<BytesAfterNul>& dropped = doc_.DroppedAfterNul()) {
            Log(QStringLiteral("The text ends at a NUL byte at byte %1: the %2 bytes from there on "
                               "will not be kept")
                    .arg(dropped->offset)
                    .arg(dropped->count),
                true);
        }
        saveOpen_ = true;
        UpdateTitle();
        comboboxTasks->setCurrentIndex(-1);
        comboboxTasks->setEnabled(true);
        ComboBoxLevel->setEnabled(true);
        EditFileName->setEnabled(true);
    });
}

bool TFormMain::TakeSaveName() {
    if (EditFileName->text() == shownName_) {
        return true; // a name nobody changed stays as read, blanks and all
    }
    TypedText name = TakeTypedText(TypedField::SaveName, EditFileName->text());
    if (!name.bytes) {
        MemoLog->AppendLine(ShownLine(SaveNameRefusedLine(name.refusal)));
        EditFileName->setText(FromCp1252(doc_.SaveName()));
        shownName_ = EditFileName->text();
        return false;
    }
    std::string before = doc_.SaveName();
    if (doc_.CommitSaveName(*name.bytes)) {
        DocumentChange change;
        change.kind = DocumentChange::Kind::SaveName;
        change.before = std::move(before);
        change.after = doc_.SaveName();
        change.logLine = ShownLine(SaveNameChangedLine(doc_.SaveName()));
        MemoLog->AppendLine(change.logLine);
        Record(std::move(change));
    }
    const QString shown = FromCp1252(doc_.SaveName());
    if (EditFileName->text() != shown) {
        EditFileName->setText(shown);
    }
    shownName_ = shown;
    return true;
}

bool TFormMain::SaveToFile() {
    EditDataExit();
    if (!TakeSaveName()) {
        return false;
    }
    if (ComboBoxLevel->currentIndex() < 0) {
        Log(FromCp1252(kNoLevelMessage), true);
        return false;
    }
    if (!seam_->confirmSave()) {
        return false;
    }
    if (const std::optional<BytesAfterNul>& dropped = doc_.DroppedAfterNul()) {
        if (!seam_->confirmLosingBytes(QStringLiteral("The bytes after byte %1 are not part of the "
                                                      "text and will not be kept. Save anyway?")
                                           .arg(dropped->offset))) {
            return false;
        }
    }
    doc_.SetLevelIndex(ComboBoxLevel->currentIndex());
    // The lock of velmoria-save's edit is held from the check to the rename,
    // so an edit either ends before the check (and is seen there) or starts
    // after the rename (and edits what the window wrote). It is let go while
    // the player is asked, so no edit waits on a question.
    const FileLocation& origin = doc_.Origin();
    const std::string lockPath = origin.folder + "/" + origin.name;
    const std::string shownPath = ToFsPath(QDir::toNativeSeparators(openPath_)).string();
    std::optional<EditLock> lock;
    std::optional<SaveDocument::FileOnDisk> agreed;
    while (true) {
        lock.emplace(lockPath, shownPath, lockWait_);
        // The game may have written the file since it was opened; its
        // progress is not overwritten unasked.
        if (!doc_.ChangedOnDisk()) {
            break;
        }
        const SaveDocument::FileOnDisk seen = doc_.SeeFileOnDisk();
        if (seen == agreed) {
            break; // still what the player agreed to overwrite
        }
        lock.reset();
        const QString question =
            QStringLiteral("The file \"%1\" was changed by another program after it was "
                           "opened. Overwrite it with your changes?")
                .arg(QDir::toNativeSeparators(openPath_));
        if (!seam_->confirmOverwrite(question)) {
            Log(QStringLiteral("The save was not written: the file was changed by another "
                               "program"));
            return false;
        }
        // Exactly what the player agreed to overwrite; a change made while
        // they were asked is asked about again.
        doc_.TakeFile(seen);
        agreed = seen;
    }
    // The window always keeps the replaced version.
    ReplaceOptions options;
    options.keepBackup = true;
    // A writer that takes no lock (the game) may still write meanwhile.
    options.refuseChangedOnDisk = true;
    std::string backup;
    try {
        backup = doc_.Save(ToFsPath(openPath_), options);
    } catch (const ChangedUnderneathError&) {
        throw UserError(FileErrorText("write", shownPath,
                                      "Another program changed it while it was being saved; "
                                      "nothing was written"));
    }
    lock.reset();
    doc_.ForgetDroppedBytes();
    Log(FromCp1252(kSavedMessage));
    if (!backup.empty()) {
        Log(QFile::decodeName(QByteArray::fromStdString(backup)));
    }
    undoStack_->setClean();
    unsaved_ = false;
    UpdateTitle();
    return true;
}

void TFormMain::btnSaveClick() {
    Handle([&] { SaveToFile(); });
}

void TFormMain::treeChange() {
    Handle([&] {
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
        const std::string_view value = doc_.Tree().Value(k);
        if (value.empty()) {
            EditData->SetValue(QString::fromLatin1(kNoValueText));
            EditData->setEnabled(false);
        } else {
            EditData->SetValue(FromCp1252(value));
            EditData->setEnabled(true);
        }
        shownValue_ = EditData->Value();
        // Moving to any other entry than the one the task chose clears it.
        if (comboboxTasks->currentIndex() != -1 && FocusedNode() != taskNode_) {
            comboboxTasks->setCurrentIndex(-1);
            taskNode_ = kNoNode;
        }
    });
}

void TFormMain::treeExpanded(const QModelIndex& index) {
    // Show as many of the new children as fit, the opened node staying in view.
    const int children = model_->rowCount(index);
    if (children > 0) {
        tree->scrollTo(model_->index(children - 1, 0, index), QAbstractItemView::EnsureVisible);
        tree->scrollTo(index, QAbstractItemView::EnsureVisible);
    }
}

void TFormMain::EditDataExit() {
    Handle([&] {
        const NodeId k = FocusedNode();
        if (k == kNoNode || doc_.Tree().TopLevelCount() == 0 || !EditData->isEnabled()) {
            return;
        }
        // Only what the player changed is committed: a value shown and left
        // alone stays as read, blanks and all.
        const QString shown = EditData->Value();
        if (shown == shownValue_) {
            return;
        }
        const TypedText typed = TakeTypedText(TypedField::Value, shown);
        if (!typed.bytes) {
            MemoLog->AppendLine(ShownLine(ValueRefusedLine(doc_.Tree().Name(k), typed.refusal)));
            EditData->SetValue(FromCp1252(doc_.Tree().Value(k)));
            shownValue_ = EditData->Value();
            return;
        }
        const std::string old(doc_.Tree().Value(k));
        DocumentChange change;
        change.node = k;
        if (doc_.Tree().IsEdited(k)) {
            change.before = old;
        }
        if (doc_.CommitValue(k, *typed.bytes)) {
            change.after = std::string(doc_.Tree().Value(k));
            change.logLine = ShownLine(
                ValueChangedLine(doc_.Tree().Name(k), old, *typed.bytes, change.after->size()));
            MemoLog->AppendLine(change.logLine);
            model_->NodeChanged(k);
            Record(std::move(change));
        }
        shownValue_ = shown;
    });
}

void TFormMain::EditFileNameExit() {
    Handle([&] {
        // Disabling the box while it has the focus (Open) is no edit.
        if (EditFileName->isEnabled()) {
            TakeSaveName();
        }
    });
}

void TFormMain::ComboBoxLevelChange(int index) {
    Handle([&] {
        if (index < 0 || index == doc_.LevelIndex()) {
            return;
        }
        DocumentChange change;
        change.kind = DocumentChange::Kind::Level;
        change.levelBefore = doc_.LevelIndex();
        change.levelAfter = index;
        change.logLine = ShownLine(LevelChangedLine(index));
        doc_.SetLevelIndex(index);
        MemoLog->AppendLine(change.logLine);
        Record(std::move(change));
    });
}

void TFormMain::ComboBoxLevelDropDown() {
    Handle([&] { ComboBoxLevel->WidenToWidestItem(); });
}

void TFormMain::comboboxTasksDropDown() {
    Handle([&] { comboboxTasks->WidenToWidestItem(); });
}

void TFormMain::comboboxTasksChange(int index) {
    Handle([&] {
        if (doc_.Tree().TopLevelCount() == 0 || comboboxTasks->count() == 0) {
            return;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= taskItemNames_.size()) {
            return;
        }
        const std::string& name = taskItemNames_[static_cast<std::size_t>(index)];
        if (!SelectEntryByName(name)) {
            Log(QStringLiteral("Not in this save: ") + VisibleControls(FromCp1252(name)));
        }
    });
}

bool TFormMain::SelectEntryByName(const std::string& name) {
    const NodeId k = FindEntryByName(doc_.Tree(), name);
    if (k == kNoNode) {
        return false;
    }
    taskNode_ = k;
    JumpTo(k);
    return true;
}

void TFormMain::JumpTo(NodeId k) {
    const QModelIndex index = model_->IndexOf(k);
    if (index.parent().isValid()) {
        tree->expand(index.parent());
    }
    // Focus first, then select: the change handler then sees the task's node.
    tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    const int across = tree->horizontalScrollBar()->value();
    tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    tree->horizontalScrollBar()->setValue(across);
}

void TFormMain::RunFind(FindDirection direction, bool again) {
    if (findBar_->isHidden()) {
        if (!again) {
            return;
        }
        findBar_->Open();
    }
    if (findBar_->Text().isEmpty() || doc_.Tree().Empty()) {
        findBar_->ShowResult(true);
        return;
    }
    // The box's text as the save's bytes; what has no Windows-1252 byte
    // cannot be in the save.
    const std::optional<std::string> bytes = ToCp1252(findBar_->Text());
    if (!bytes) {
        findBar_->ShowResult(false);
        return;
    }
    const NodeId at = FocusedNode();
    NodeId from = at;
    if (again && at != kNoNode) {
        if (direction == FindDirection::Forward) {
            from = at + 1 < doc_.Tree().Count() ? at + 1 : 0;
        } else {
            from = at > 0 ? at - 1 : static_cast<NodeId>(doc_.Tree().Count() - 1);
        }
    }
    const NodeId found =
        EntryFinder(*bytes, findBar_->MatchValues()).Find(doc_.Tree(), from, direction);
    findBar_->ShowResult(found != kNoNode);
    if (found != kNoNode) {
        JumpTo(found);
    }
}

void TFormMain::Undo() {
    Handle([&] {
        if (undoStack_->canUndo()) {
            undoStack_->undo();
        }
    });
}

void TFormMain::Redo() {
    Handle([&] {
        if (undoStack_->canRedo()) {
            undoStack_->redo();
        }
    });
}

void TFormMain::ApplyChange(const DocumentChange& change, bool undo) {
    const std::optional<std::string>& to = undo ? change.before : change.after;
    switch (change.kind) {
    case DocumentChange::Kind::Value:
        if (to) {
            doc_.Tree().SetValue(change.node, *to);
        } else {
            doc_.Tree().RevertValue(change.node);
        }
        model_->NodeChanged(change.node);
        JumpTo(change.node);
        treeChange(); // the value box shows the value now stored
        break;
    case DocumentChange::Kind::Level: {
        const int level = undo ? change.levelBefore : change.levelAfter;
        doc_.SetLevelIndex(level);
        ComboBoxLevel->setCurrentIndex(doc_.LevelIndex());
        break;
    }
    case DocumentChange::Kind::SaveName:
        doc_.SetSaveName(to.value_or(std::string()));
        EditFileName->setText(FromCp1252(doc_.SaveName()));
        shownName_ = EditFileName->text();
        break;
    }
    QList<LogPiece> line = change.logLine;
    line.prepend({undo ? QStringLiteral("Undone: ") : QStringLiteral("Redone: ")});
    MemoLog->AppendLine(line);
}

void TFormMain::MemoLogURLClick(const QString& text) {
    Handle([&] {
        const QUrl url = ActivityLog::LinkTarget(text);
        if (url.isValid()) {
            seam_->openUrl(url);
        }
    });
}

} // namespace velmoria
