#include "window/MainFrm.h"

#include "document/LevelTable.h"
#include "document/SaveFile.h"
#include "document/TypedText.h"
#include "document/UserErrors.h"
#include "games/SaveFinder.h"
#include "session/EditorTexts.h"
#include "tasks/FindBoxMatcher.h"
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
    Q_INIT_RESOURCE(images);
}

namespace velmoria {
namespace {

constexpr int kRowHeight = 18;
constexpr int kPanelHeight = 184;
constexpr int kLogHeight = 65;

QPixmap Picture(const QString& name) {
    return QPixmap(QStringLiteral(":/images/") + name);
}

// Settings of the editor's own, apart from the task settings beside the
// program: in the user's config folder, never beside the program.
QString EditorSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velmoria-editor/editor.ini");
}
const char* const kLastOpenFolderKey = "Open/LastFolder";

QString RememberedOpenFolder() {
    return QSettings(EditorSettingsFile(), QSettings::IniFormat)
        .value(QString::fromLatin1(kLastOpenFolderKey))
        .toString();
}

void RememberOpenFolder(const QString& folder) {
    // A start folder not kept is no failure of the open: nothing to say.
    QSettings settings(EditorSettingsFile(), QSettings::IniFormat);
    if (settings.value(QString::fromLatin1(kLastOpenFolderKey)).toString() != folder) {
        settings.setValue(QString::fromLatin1(kLastOpenFolderKey), folder);
    }
}

// What tells one version of the file on disk from the next.
QString DiskVersion(const QString& path) {
    const QFileInfo now(path);
    if (!now.exists()) {
        return QStringLiteral("gone");
    }
    return QStringLiteral("%1 %2 %3")
        .arg(now.size())
        .arg(now.lastModified().toMSecsSinceEpoch())
        .arg(now.metadataChangeTime().toMSecsSinceEpoch());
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
    QStringList lines;
    for (const std::string& line : OpeningLogLines()) {
        lines << QString::fromStdString(line);
    }
    return lines;
}

TFormMain::TFormMain(const QString& iniPath, UiSeam* seam, QWidget* parent)
    : QWidget(parent), seam_(seam), iniPath_(iniPath) {
    InitWindowResources();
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
    FormCreate();
}

TFormMain::~TFormMain() {
    // The view lets go of the model before the document it shows goes.
    tree->setModel(nullptr);
    model_->SetTree(nullptr);
}

void TFormMain::CreateControls() {
    model_ = new EntryTreeModel(this);
    model_->SetTree(&session_.Document().Tree());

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

    fileWatcher = new QFileSystemWatcher(this);
    fileWatcher->setObjectName(QStringLiteral("fileWatcher"));
    fileWatcherSettle_ = new QTimer(this);
    fileWatcherSettle_->setSingleShot(true);
    fileWatcherSettle_->setInterval(kDiskSettleMs);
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
        Handle([&] { RunFind(direction, again); });
    });
    connect(findBar_, &FindBar::closed, this, [this] { tree->setFocus(Qt::OtherFocusReason); });
    connect(findBar_, &FindBar::coverChanged, tree, &EntryTreeView::SetCoveredBottom);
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
    } catch (const std::bad_alloc&) {
        // A save too big for this machine: said as the core says it, not as
        // the library's "std::bad_alloc".
        ReportError(QString::fromUtf8(NoMemoryForSaveReason().data(),
                                      static_cast<qsizetype>(NoMemoryForSaveReason().size())));
    }
}

void TFormMain::ReportError(const QString& message) {
    seam_->showError(ProgramTitle(),
                     QString::fromStdString(ErrorReportText(message.toStdString())));
}

void TFormMain::Log(const QString& line, bool bold) {
    MemoLog->AppendLine(line, bold);
}

void TFormMain::Log(const SessionLine& line) {
    MemoLog->AppendLine(ShownLine(line.line), line.bold);
}

NodeId TFormMain::FocusedNode() const {
    return model_->NodeOf(tree->currentIndex());
}

void TFormMain::FormCreate() {
    Handle([&] {
        session_.Close();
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
        // A program about to end has said why in its message box.
        if (const std::optional<LogLine> none = NoTasksLine(tasks, ToFsPath(iniPath_));
            none && !terminateRequested_) {
            Log(SessionLine{*none});
        }
        comboboxTasks->setCurrentIndex(-1);
        taskItemNames_ = std::move(tasks.TaskItemNames);
    });
}

void TFormMain::FormClose() {
    model_->BeginReplace();
    session_.Close();
    model_->EndReplace();
    taskItemNames_.clear();
    taskNode_ = kNoNode;
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!SettleUnsavedChanges(kBeforeClosing)) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TFormMain::SettleUnsavedChanges(std::string_view before) {
    // An edit still in a box counts as made.
    EditDataExit();
    EditFileNameExit();
    if (!HasUnsavedChanges()) {
        return true;
    }
    const std::string question =
        SaveChangesQuestion(VisibleControls(QFileInfo(openPath_).fileName()).toStdString(), before);
    switch (seam_->askSaveChanges(QString::fromStdString(question))) {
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
        setWindowTitle(QString::fromStdString(WindowTitle()));
        setWindowModified(false);
        return;
    }
    QString name = VisibleControls(QFileInfo(openPath_).fileName());
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    // Qt puts the system's own mark of unsaved changes at "[*]".
    setWindowTitle(QString::fromStdString(WindowTitle(name.toStdString(), "[*]")));
    setWindowModified(HasUnsavedChanges());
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
    if (saveOpen_ && !SettleUnsavedChanges(kBeforeOpeningAnother)) {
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

QString TFormMain::InitialOpenFolder(const QStringList& places, const QString& newestSave) const {
    const QString remembered = RememberedOpenFolder();
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) {
        return remembered;
    }
    if (!newestSave.isEmpty()) {
        return QFileInfo(newestSave).absolutePath();
    }
    if (!places.isEmpty()) {
        return places.front();
    }
    return QDir::homePath();
}

void TFormMain::btnOpenClick() {
    Handle([&] {
        if (saveOpen_ && !SettleUnsavedChanges(kBeforeOpeningAnother)) {
            return;
        }
        // Wine, Proton and the launchers hide the game's folders deep in
        // their prefixes: the dialog offers each one found.
        const games::SearchRoots roots = games::SearchRootsFromEnvironment();
        const std::vector<games::ProfilesFolder> folders = games::FindProfilesFolders(roots);
        QStringList places;
        QList<QUrl> sidebar;
        for (const games::ProfilesFolder& folder : folders) {
            places << FromFsPath(folder.path);
            sidebar << QUrl::fromLocalFile(places.back());
        }
        const std::vector<games::FoundSave> saves = games::ListSaves(folders, roots);
        const QString newest = saves.empty() ? QString() : FromFsPath(saves.front().path);
        const QString path = seam_->openFileName(InitialOpenFolder(places, newest), sidebar);
        if (path.isEmpty()) {
            return;
        }
        OpenFile(path);
    });
}

void TFormMain::OpenFile(const QString& path) {
    Handle([&] {
        openPath_ = path;
        if (!rereading_) {
            RememberOpenFolder(QFileInfo(path).absolutePath());
        }
        saveOpen_ = false;
        WatchOpenFile();
        diskChangeTold_.clear();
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
        if (!rereading_) {
            MemoLog->clear();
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
        std::optional<Replace> replace(std::in_place, model_);
        session_.Close();
        EditFileName->clear();

        const OpenResult result = session_.Open(ToFsPath(path));
        Log((rereading_ ? QStringLiteral("Read the file again: \"%1\"")
                        : QStringLiteral("Opened file \"%1\""))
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
        MarkTasksInSave();
        comboboxTasks->setEnabled(true);
        ComboBoxLevel->setEnabled(true);
        EditFileName->setEnabled(true);
        WatchOpenFile();
    });
}

void TFormMain::WatchOpenFile() {
    if (!fileWatcher->files().isEmpty()) {
        fileWatcher->removePaths(fileWatcher->files());
    }
    if (!fileWatcher->directories().isEmpty()) {
        fileWatcher->removePaths(fileWatcher->directories());
    }
    if (!saveOpen_ || openPath_.isEmpty()) {
        return;
    }
    // The folder sees a file renamed over the save; the file, a write in place.
    const QFileInfo file(openPath_);
    fileWatcher->addPath(file.absolutePath());
    if (file.exists()) {
        fileWatcher->addPath(file.absoluteFilePath());
    }
}

bool TFormMain::HasChangesOfThePlayer() const {
    return HasUnsavedChanges() || (EditData->isEnabled() && EditData->text() != shownValue_) ||
           (EditFileName->isEnabled() && EditFileName->text() != shownName_);
}

void TFormMain::fileWatcherChange() {
    Handle([&] {
        if (!saveOpen_) {
            return;
        }
        // Not while a question of the window's is open: the answer may be
        // about the file as it was.
        if (QApplication::activeModalWidget() != nullptr) {
            fileWatcherSettle_->start();
            return;
        }
        // A file renamed over the save is a new file to watch.
        WatchOpenFile();
        // The editor's own saves, and other files of the folder, change
        // nothing of what was read or written here.
        if (!doc_.ChangedOnDisk()) {
            diskChangeTold_.clear();
            return;
        }
        const QString version = DiskVersion(openPath_);
        if (version == diskChangeTold_) {
            return;
        }
        diskChangeTold_ = version;
        const QString where = VisibleControls(QDir::toNativeSeparators(openPath_));
        if (!QFileInfo::exists(openPath_)) {
            Log(QStringLiteral("The file \"%1\" was removed or renamed on disk by another program")
                    .arg(where),
                true);
            return;
        }
        Log(QStringLiteral("The file \"%1\" was changed on disk by another program").arg(where),
            true);
        if (HasChangesOfThePlayer()) {
            Log(QStringLiteral("Your unsaved changes are kept; saving asks before writing over "
                               "the changed file"));
            return;
        }
        // What the other program left must be a save before the one shown goes.
        try {
            SaveDocument check;
            if (check.Open(ToFsPath(openPath_), EntryAccess::Found) == OpenResult::Refused) {
                Log(QStringLiteral("It is not a valid saved game now; the save shown is kept"));
                return;
            }
        } catch (const UserError& e) {
            // Nobody asked for this read: the log says it, no box.
            Log(QString::fromStdString(e.what()) + QStringLiteral("; the save shown is kept"));
            return;
        }
        // The selection by the entry's name: the k-th of that name again.
        std::string selectedName;
        std::size_t sameNameBefore = 0;
        const NodeId selected = FocusedNode();
        if (selected != kNoNode) {
            selectedName = std::string(doc_.Tree().Name(selected));
            for (NodeId k = doc_.Tree().First(); k != kNoNode && k < selected;
                 k = doc_.Tree().Next(k)) {
                sameNameBefore += doc_.Tree().Name(k) == selectedName ? 1 : 0;
            }
        }
        const int task = taskNode_ == selected ? comboboxTasks->currentIndex() : -1;
        const QScopedValueRollback<bool> again(rereading_, true);
        const QString path = openPath_;
        OpenFile(path);
        if (!saveOpen_ || selected == kNoNode) {
            return;
        }
        for (NodeId k = doc_.Tree().First(); k != kNoNode; k = doc_.Tree().Next(k)) {
            if (doc_.Tree().Name(k) == selectedName && sameNameBefore-- == 0) {
                if (task >= 0) {
                    taskNode_ = k;
                }
                JumpTo(k);
                if (task >= 0) {
                    comboboxTasks->setCurrentIndex(task);
                }
                break;
            }
        }
    });
}

void TFormMain::MarkTasksInSave() {
    auto* items = qobject_cast<QStandardItemModel*>(comboboxTasks->model());
    if (items == nullptr) {
        return;
    }
    const std::vector<NodeId>& found = session_.FindTasks(taskItemNames_);
    for (int i = 0; i < comboboxTasks->count(); ++i) {
        if (QStandardItem* item = items->item(i)) {
            const bool inSave = static_cast<std::size_t>(i) < found.size() && found[i] != kNoNode;
            item->setEnabled(inSave);
            item->setToolTip(inSave ? QString() : QStringLiteral("Not in this save"));
        }
    }
}

bool TFormMain::TakeSaveName() {
    if (EditFileName->text() == shownName_) {
        return true; // a name nobody changed stays as read, blanks and all
    }
    const TypedText name = TakeTypedText(TypedField::SaveName, EditFileName->text());
    const CommitResult result = session_.CommitSaveName(TypedBytes{name.bytes, name.refusal});
    if (result.log) {
        Log(*result.log);
    }
    if (result.outcome == CommitResult::Outcome::Refused) {
        EditFileName->setText(FromCp1252(doc_.SaveName()));
        shownName_ = EditFileName->text();
        return false;
    }
    if (result.Changed()) {
        UpdateTitle();
    }
    const QString shown = FromCp1252(doc_.SaveName());
    if (EditFileName->text() != shown) {
        EditFileName->setText(shown);
    }
    shownName_ = shown;
    return true;
}

bool TFormMain::SaveToFile() {
    DialogSessionSeam seam(
        *seam_,
        [this] {
            EditDataExit();
            return TakeSaveName();
        },
        [this](const SessionLine& line) { Log(line); });
    const bool saved = session_.Save(seam);
    UpdateTitle();
    return saved;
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
            EditData->SetValue(QString::fromUtf8(kNoValueText.data(),
                                                 static_cast<qsizetype>(kNoValueText.size())));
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
        const CommitResult result = session_.CommitValue(k, TypedBytes{typed.bytes, typed.refusal});
        if (result.log) {
            Log(*result.log);
        }
        if (result.outcome == CommitResult::Outcome::Refused) {
            EditData->SetValue(FromCp1252(doc_.Tree().Value(k)));
            shownValue_ = EditData->Value();
            return;
        }
        if (result.Changed()) {
            model_->NodeChanged(k);
            UpdateTitle();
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
        const CommitResult result = session_.SetLevel(index);
        if (result.Changed()) {
            Log(*result.log);
            UpdateTitle();
        }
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
    const NodeId k = session_.TaskNode(name);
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
    const NodeId found = FindBoxMatcher(*bytes, findBar_->MatchValues())
                             .FindFrom(doc_.Tree(), FocusedNode(), direction, again);
    findBar_->ShowResult(found != kNoNode);
    if (found != kNoNode) {
        JumpTo(found);
    }
}

void TFormMain::Undo() {
    Handle([&] {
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
    switch (step.field) {
    case StepResult::Field::Value:
        model_->NodeChanged(step.node);
        JumpTo(step.node);
        treeChange(); // the value box shows the value now stored
        break;
    case StepResult::Field::Level:
        ComboBoxLevel->setCurrentIndex(doc_.LevelIndex());
        break;
    case StepResult::Field::SaveName:
        EditFileName->setText(FromCp1252(doc_.SaveName()));
        shownName_ = EditFileName->text();
        break;
    }
    Log(step.log);
    UpdateTitle();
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
