#include "window/MainFrm.h"

#include "document/LevelTable.h"
#include "document/UserErrors.h"
#include "tasks/EntrySearch.h"
#include "tasks/TaskList.h"
#include "window/Cp1252.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <new>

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

QString Bytes(std::string_view text) {
    return FromCp1252(text);
}

// Why a typed text was not taken: the first character no save can hold.
QString RefusedCharacter(char32_t c) {
    const QString name = CodePointName(c);
    if (c > 32 && QChar::isPrint(c)) {
        return QStringLiteral("the character \"%1\" (%2) cannot be stored in a save")
            .arg(QString::fromUcs4(&c, 1), name);
    }
    return QStringLiteral("the character %1 cannot be stored in a save").arg(name);
}

// A line break or NUL inside a value would split or end its line in the file.
bool BreaksLine(const std::string& bytes, char32_t& c) {
    const std::size_t at = bytes.find_first_of(std::string_view("\r\n\0", 3));
    if (at == std::string::npos) {
        return false;
    }
    c = static_cast<unsigned char>(bytes[at]);
    return true;
}

QPixmap Picture(const QString& name) {
    return QPixmap(QStringLiteral(":/images/") + name);
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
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
    setWindowTitle(QStringLiteral("Velmoria Saved Game Editor"));
    setWindowIcon(ApplicationIcon());
    QFont f = QApplication::font();
    f.setPointSize(8);
    setFont(f);
    CreateControls();
    FormCreate();
}

TFormMain::~TFormMain() {
    // The view lets go of the model before the document it shows goes.
    tree->setModel(nullptr);
    model_->SetTree(nullptr);
}

void TFormMain::CreateControls() {
    model_ = new EntryTreeModel(this);
    model_->SetTree(&doc_.Tree());

    tree = new QTreeView(this);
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
    EditData = new QLineEdit(pnlContainer);
    EditData->setObjectName(QStringLiteral("EditData"));
    EditDataLabel->setBuddy(EditData);
    EditFileNameLabel = label(QStringLiteral("File Name"), QStringLiteral("EditFileNameLabel"));
    EditFileName = new QLineEdit(pnlContainer);
    EditFileName->setObjectName(QStringLiteral("EditFileName"));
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
        ComboBoxLevel->addItem(Bytes(title));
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
        b->setIcon(QIcon(Picture(picture)));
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
    for (const QString& line : InitialLogLines()) {
        MemoLog->AppendLine(line);
    }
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
        if (EnsureIniFile(iniPath_) == EnsureResult::CannotCreate) {
            seam_->showMessage(Bytes(kIniCreateFailedMessage));
            terminateRequested_ = true;
        }
        TaskList tasks = LoadTasks(iniPath_);
        for (const std::string& description : tasks.descriptions) {
            comboboxTasks->addItem(Bytes(description));
        }
        comboboxTasks->setCurrentIndex(-1);
        taskItemNames_ = std::move(tasks.TaskItemNames);
    });
}

void TFormMain::FormClose() {
    model_->BeginReplace();
    doc_.Clear();
    model_->EndReplace();
    taskItemNames_.clear();
    taskNode_ = kNoNode;
}

void TFormMain::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TFormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        if (const QScreen* s = screen()) {
            const QRect area = s->availableGeometry();
            move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
        }
    }
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlContainer && event->type() == QEvent::Resize) {
        LayOutPanel();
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
    const QString profiles = QStringLiteral("C:\\Program Files\\Lanternworks\\Velmoria\\Profiles");
    if (QDir::isAbsolutePath(profiles) && QFileInfo(profiles).isDir()) {
        return profiles;
    }
    return QDir::homePath();
}

void TFormMain::btnOpenClick() {
    Handle([&] {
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
        comboboxTasks->setEnabled(false);
        comboboxTasks->setCurrentIndex(-1);
        taskNode_ = kNoNode;
        ComboBoxLevel->setEnabled(false);
        ComboBoxLevel->setCurrentIndex(-1);
        EditData->setEnabled(false);
        EditData->clear();
        EditFileName->setEnabled(false);
        MemoLog->Clear();

        // The view sees the tree again only once it is complete, also when
        // opening fails half-way.
        struct Replace {
            EntryTreeModel* model;
            ~Replace() { model->EndReplace(); }
        } replace{model_};
        model_->BeginReplace();
        doc_.Clear();
        EditFileName->clear();

        const OpenResult result = doc_.Open(path);
        Log(QStringLiteral("Opened file \"%1\"").arg(QDir::toNativeSeparators(path)));
        if (result == OpenResult::Refused) {
            Log(Bytes(kRefusedMessage), true);
            return;
        }
        EditFileName->setText(Bytes(doc_.SaveName()));
        ComboBoxLevel->setCurrentIndex(doc_.LevelIndex());
        model_->EndReplace();
        comboboxTasks->setCurrentIndex(-1);
        comboboxTasks->setEnabled(true);
        ComboBoxLevel->setEnabled(true);
        EditFileName->setEnabled(true);
    });
}

bool TFormMain::TakeSaveName() {
    char32_t bad = 0;
    const std::optional<std::string> name = ToCp1252(EditFileName->text(), &bad);
    if (!name || BreaksLine(*name, bad)) {
        Log(QStringLiteral("File name not changed: ") + RefusedCharacter(bad));
        EditFileName->setText(Bytes(doc_.SaveName()));
        return false;
    }
    doc_.SetSaveName(*name);
    return true;
}

void TFormMain::btnSaveClick() {
    Handle([&] {
        EditDataExit();
        if (ComboBoxLevel->currentIndex() < 0) {
            Log(Bytes(kNoLevelMessage), true);
            return;
        }
        if (!seam_->confirmSave()) {
            return;
        }
        TakeSaveName();
        doc_.SetLevelIndex(ComboBoxLevel->currentIndex());
        // The game may have written the file since it was opened; its
        // progress is not overwritten unasked.
        if (doc_.ChangedOnDisk()) {
            const QString question =
                QStringLiteral("The file \"%1\" was changed by another program after it was "
                               "opened. Overwrite it with your changes?")
                    .arg(QDir::toNativeSeparators(openPath_));
            if (!seam_->confirmOverwrite(question)) {
                Log(QStringLiteral("The save was not written: the file was changed by another "
                                   "program"));
                return;
            }
            doc_.TakeCurrentFile();
        }
        ReplaceOptions options;
        options.keepBackup = true;
        const std::string backup = doc_.Save(openPath_, options);
        Log(Bytes(kSavedMessage));
        if (!backup.empty()) {
            Log(QFile::decodeName(QByteArray::fromStdString(backup)));
        }
    });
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
            EditData->setText(QString::fromLatin1(kNoValueText));
            EditData->setEnabled(false);
        } else {
            EditData->setText(Bytes(value));
            EditData->setEnabled(true);
        }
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
        char32_t bad = 0;
        const std::optional<std::string> typed = ToCp1252(EditData->text(), &bad);
        if (!typed || BreaksLine(*typed, bad)) {
            Log(QStringLiteral("Not changed: %1 - ").arg(Bytes(doc_.Tree().Name(k))) +
                RefusedCharacter(bad));
            EditData->setText(Bytes(doc_.Tree().Value(k)));
            return;
        }
        if (const std::optional<std::string> line = doc_.CommitValue(k, *typed)) {
            Log(Bytes(*line));
            model_->NodeChanged(k);
        }
    });
}

void TFormMain::EditFileNameExit() {
    Handle([&] {
        // Disabling the box while it has the focus (Open) is no edit.
        if (!EditFileName->isEnabled() || !TakeSaveName()) {
            return;
        }
        doc_.TrimSaveName();
        const QString trimmed = Bytes(doc_.SaveName());
        if (EditFileName->text() != trimmed) {
            EditFileName->setText(trimmed);
        }
    });
}

void TFormMain::ComboBoxLevelChange(int index) {
    Handle([&] {
        if (index < 0 || index == doc_.LevelIndex()) {
            return;
        }
        doc_.SetLevelIndex(index);
        Log(QStringLiteral("Level changed to: ") + ComboBoxLevel->currentText());
    });
}

void TFormMain::WidenDropDown(DropDownComboBox* box) {
    // The list as wide as its widest text, never narrower than the box.
    const QFontMetrics metrics(font());
    int widest = 1;
    for (int i = 0; i < box->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
    }
    QAbstractItemView* list = box->view();
    // The list's own frame, padding and scroll bar come on top, so the
    // widest text is shown whole.
    const int padding = 2 * list->frameWidth() +
                        2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) +
                        (box->count() > box->maxVisibleItems()
                             ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                             : 0);
    list->setMinimumWidth(std::max(widest + padding, box->width()));
}

void TFormMain::ComboBoxLevelDropDown() {
    Handle([&] { WidenDropDown(ComboBoxLevel); });
}

void TFormMain::comboboxTasksDropDown() {
    Handle([&] { WidenDropDown(comboboxTasks); });
}

void TFormMain::comboboxTasksChange(int index) {
    Handle([&] {
        if (doc_.Tree().TopLevelCount() == 0 || comboboxTasks->count() == 0) {
            return;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= taskItemNames_.size()) {
            return;
        }
        SelectEntryByName(taskItemNames_[static_cast<std::size_t>(index)]);
    });
}

void TFormMain::SelectEntryByName(const std::string& name) {
    const NodeId k = FindEntryByName(doc_.Tree(), name);
    if (k == kNoNode) {
        return;
    }
    taskNode_ = k;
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

void TFormMain::MemoLogURLClick(const QString& text) {
    Handle([&] {
        // Log lines carry paths, names and values from saves and typing, so
        // only web addresses are handed to the desktop.
        QUrl url;
        if (text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
            text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
            url = QUrl(text, QUrl::TolerantMode);
        } else if (text.startsWith(QStringLiteral("www."), Qt::CaseInsensitive)) {
            url = QUrl(QStringLiteral("https://") + text, QUrl::TolerantMode);
        } else {
            return;
        }
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            return;
        }
        seam_->openUrl(url);
    });
}

} // namespace velmoria
