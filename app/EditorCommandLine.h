#pragma once
// The editor's command line: at most one file to open, --help and --version.
// It is read before the window system is touched, so both answers work
// without a display.

#include <QString>
#include <QStringList>

namespace velmoria {

struct EditorCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QString file;  // absolute path; empty when none was given
    QString error; // for Action::Error
};

// args: the arguments after the program name; relative file names are taken
// from workingDir.
EditorCommandLine ParseEditorCommandLine(const QStringList& args, const QString& workingDir);

QString EditorUsageText();
QString EditorVersionText();

} // namespace velmoria
