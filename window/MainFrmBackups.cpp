// The Backups... button and its handler: the session lists and restores
// (session/RestoreFlow.h), the window shows what it returns.

#include "window/MainFrmBackups.h"

#include "session/RestoreFlow.h"
#include "window/LogText.h"
#include "window/MainFrm.h"

#include <QFileInfo>
#include <QScopedValueRollback>
#include <QToolButton>

namespace velmoria {

QToolButton* MakeBackupsButton(QWidget* panel) {
    auto* b = new QToolButton(panel);
    b->setObjectName(QStringLiteral("btnBackups"));
    b->setText(QStringLiteral("Backups..."));
    b->setAccessibleName(QStringLiteral("Backups"));
    b->setToolTip(
        QStringLiteral("The versions of this save kept by earlier saves, to restore one"));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    // As Open and Save: clicking it leaves the focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void PlaceBackupsButton(QToolButton* button, const QWidget* tasks) {
    // Between the level chooser (down to y 127) and the task list (from
    // y 148), its right edge the task list's.
    constexpr int kTop = 128;
    constexpr int kHeight = 19;
    const int width = button->sizeHint().width();
    button->setGeometry(tasks->x() + tasks->width() - width, kTop, width, kHeight);
}

void TFormMain::btnBackupsClick() {
    if (!session_.IsOpen()) {
        seam_->ShowMessage("Open a saved game to see the versions of it that are kept.");
        return;
    }
    const BoxEdits edits = PendingEdits();
    const RestoreReport report = RunBackupsDialog(
        session_, *seam_, edits, VisibleControls(QFileInfo(OpenPath()).fileName()).toStdString());
    if (!report.restored) {
        ShowSaveReport(edits, report.unsaved);
        if (report.error) {
            ReportError(QString::fromStdString(*report.error));
        }
        return;
    }
    // The session holds the restored save; the tree, boxes and watch
    // are made anew from the file, as a read after a change on disk
    // makes them, the log kept.
    for (const SessionLine& line : report.unsaved.lines) {
        Log(line);
    }
    for (const SessionLine& line : report.lines) {
        Log(line);
    }
    const QScopedValueRollback<bool> again(rereading_, true);
    OpenFile(OpenPath());
}

} // namespace velmoria
