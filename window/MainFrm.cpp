// TFormMain made: its controls, the settings file and the task list read
// at FormCreate, and the close; and what every handler shares: the error
// box, the log, the open path and the focused entry.

#include "window/MainFrm.h"

#include "games/SaveFinder.h"
#include "session/EditorTexts.h"
#include "session/ShownLine.h"
#include "tasks/TaskList.h"
#include "window/Cp1252Text.h"
#include "window/EntryTreeView.h"
#include "window/LogText.h"
#include "window/MainFrmCommon.h"
#include "window/PathBridge.h"

#include <QApplication>
#include <QIcon>
#include <QUrl>
#include <optional>
#include <string>

// Resources compiled into a static library are registered by hand.
static void InitWindowResources() {
    Q_INIT_RESOURCE(images);
}

namespace velmoria {
namespace {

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

TFormMain::TFormMain(const QString& iniPath, EditorDialogs* seam, QWidget* parent)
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

void TFormMain::ReportError(const QString& message) {
    seam_->ShowError(ProgramTitle().toStdString(), ErrorReportText(message.toStdString()));
}

void TFormMain::Log(const QString& line, bool bold) {
    MemoLog->AppendLine(line, bold);
}

void TFormMain::Log(const SessionLine& line) {
    const ShownLine shown = LineToShow(line);
    MemoLog->AppendLine(LogPieces(shown), shown.bold);
}

QString TFormMain::OpenPath() const {
    return FromFsPath(session_.Path());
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
        tasks_.SetTasks({});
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
        comboboxTasks->setCurrentIndex(-1);
        tasks_.SetTasks(std::move(tasks.TaskItemNames));
    });
}

void TFormMain::FormClose() {
    model_->BeginReplace();
    session_.Close();
    model_->EndReplace();
    tasks_.SetTasks({});
}

void TFormMain::MemoLogURLClick(const QString& text) {
    Handle([&] {
        const QUrl url = ActivityLog::LinkTarget(text);
        if (url.isValid()) {
            seam_->OpenUrl(url.toString(QUrl::FullyEncoded).toStdString());
        }
    });
}

} // namespace velmoria
