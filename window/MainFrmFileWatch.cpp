// TFormMain watching the open file and its folder, and what a change there
// does, as the session's DiskChange decides.

#include "window/MainFrmCommon.h"
#include "window/PathBridge.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScopedValueRollback>
#include <QTimer>
#include <optional>
#include <string>

namespace velmoria {
namespace {

// What tells one version of the file on disk from the next; none when no
// file is there.
std::optional<std::string> DiskVersion(const QString& path) {
    const QFileInfo now(path);
    if (!now.exists()) {
        return std::nullopt;
    }
    return QStringLiteral("%1 %2 %3")
        .arg(now.size())
        .arg(now.lastModified().toMSecsSinceEpoch())
        .arg(now.metadataChangeTime().toMSecsSinceEpoch())
        .toStdString();
}

} // namespace

void TFormMain::WatchOpenFile() {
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

void TFormMain::fileWatcherChange() {
    Handle([&] {
        DiskSight sight;
        sight.questionOpen = QApplication::activeModalWidget() != nullptr;
        sight.version = DiskVersion(OpenPath());
        sight.editInBox = EditLeftInBox();
        sight.selected = FocusedNode();
        sight.taskOfSelected = tasks_.TaskOf(sight.selected);
        const DiskChangeStep step = diskChange_.Look(session_, sight);
        if (step.action == DiskChangeStep::Action::Wait) {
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
        const QScopedValueRollback<bool> again(rereading_, true);
        const QString path = OpenPath();
        OpenFile(path);
        const Reselected kept = ReselectAfterReread(session_, step, tasks_);
        if (kept.node != kNoNode) {
            JumpTo(kept.node);
        }
        if (kept.task >= 0) {
            comboboxTasks->setCurrentIndex(kept.task);
        }
    });
}

} // namespace velmoria
