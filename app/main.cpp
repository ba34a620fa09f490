// The editor: its command line first (answered without a display), then the
// window, or one line saying that there is no display to show it on.

#include "app/DisplayGuard.h"
#include "app/EditorCommandLine.h"
#include "app/EditorStart.h"
#include "document/FileReplace.h"
#include "tasks/TaskList.h"
#include "window/MainFrm.h"
#include "window/PathBridge.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char* argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QFile::decodeName(argv[i]);
    }
    const velmoria::EditorCommandLine commandLine =
        velmoria::ParseEditorCommandLine(args, QDir::currentPath());
    switch (commandLine.action) {
    case velmoria::EditorCommandLine::Action::Help:
        std::fputs(velmoria::EditorUsageText().toLocal8Bit().constData(), stdout);
        return 0;
    case velmoria::EditorCommandLine::Action::Version:
        std::fputs(velmoria::EditorVersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case velmoria::EditorCommandLine::Action::Error:
        std::fprintf(stderr, "velmoria-editor: %s\n%s", commandLine.error.toLocal8Bit().constData(),
                     velmoria::EditorUsageText().toLocal8Bit().constData());
        return 2;
    case velmoria::EditorCommandLine::Action::Run:
        break;
    }

    // Only the program's name goes to Qt: the editor takes none of Qt's options.
    int qtArgc = 1;
    velmoria::SkipUnreachableWayland();
    velmoria::DisplayGuard displayGuard;
    QApplication app(qtArgc, argv);
    displayGuard.Started();
    // An interrupted save leaves no half-written temporary beside the file.
    velmoria::RemoveTemporariesOnSignals();
    velmoria::TFormMain window(velmoria::FromFsPath(
        velmoria::SettingsPathFor(velmoria::ToFsPath(QCoreApplication::applicationFilePath()))));
    velmoria::StartEditor(window, commandLine);
    return app.exec();
}
