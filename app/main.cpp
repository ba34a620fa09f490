// The editor starts straight into its window; it reads no arguments.

#include "window/MainFrm.h"
#include "tasks/TaskList.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    velmoria::TFormMain window(velmoria::SettingsPathFor(QCoreApplication::applicationFilePath()));
    window.show();
    if (window.TerminateRequested()) {
        // The settings file could not be written: the window shows once,
        // then the program ends.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return app.exec();
}
