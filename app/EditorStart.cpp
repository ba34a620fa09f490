#include "app/EditorStart.h"

#include "window/MainFrm.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velmoria {

void StartEditor(TFormMain& window, const EditorCommandLine& commandLine) {
    window.show();
    if (window.TerminateRequested()) {
        // The settings file could not be written: the window shows once,
        // then the program ends.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
        return;
    }
    if (!commandLine.file.isEmpty()) {
        const QString path = commandLine.file;
        QMetaObject::invokeMethod(
            &window, [&window, path] { window.OpenFile(path); }, Qt::QueuedConnection);
    }
}

} // namespace velmoria
