// Files dropped on TFormMain: the first opens, as Open would, after the
// unsaved-changes question.

#include "session/UnsavedQuestion.h"
#include "window/MainFrmCommon.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace velmoria {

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
    if (session_.IsOpen() && !SettleUnsavedChanges(kBeforeOpeningAnother)) {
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

} // namespace velmoria
