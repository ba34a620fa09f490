/*
 * Turns the arguments into a single action and at most one absolute file path, and supplies the
 * help and version texts that are printed before any window system is touched.
 */
#include "app/EditorCommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace velmoria {

EditorCommandLine ParseEditorCommandLine(const QStringList& args, const QString& workingDir) {
    EditorCommandLine result;
    QStringList files;
    bool optionsEnded = false;
    for (const QString& arg : args) {
        // A leading '-' marks an option only before "--"; a lone "-" is taken as a file name.
        if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            if (arg == QLatin1String("--")) {
                optionsEnded = true;
            } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
                // The first option decides at once and later arguments go unchecked, so "--help
                // --bogus" gives Help and "--bogus --help" gives an error.
                return {EditorCommandLine::Action::Help, {}, {}};
            } else if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
                return {EditorCommandLine::Action::Version, {}, {}};
            } else {
                return {EditorCommandLine::Action::Error,
                        {},
                        QStringLiteral("unknown option \"%1\"").arg(arg)};
            }
            continue;
        }
        files << arg;
    }
    // Names are counted only after the loop, so "a b" is an error even though each name alone
    // would be accepted.
    if (files.size() > 1) {
        return {EditorCommandLine::Action::Error,
                {},
                QStringLiteral("only one file can be opened, %1 were given").arg(files.size())};
    }
    if (files.size() == 1) {
        QString path = files.front();
        // Only an explicit "" argument reaches this check.
        if (path.isEmpty()) {
            return {EditorCommandLine::Action::Error, {}, QStringLiteral("empty file name")};
        }
        // Some launchers hand over a file URL instead of a path.
        if (path.startsWith(QLatin1String("file://"))) {
            path = QUrl(path).toLocalFile();
        }
        // An absolute path stays as it is; a relative one is taken from workingDir, so "a.sav"
        // with "/home/u" gives "/home/u/a.sav".
        result.file = QFileInfo(QDir(workingDir), path).absoluteFilePath();
    }
    return result;
}

QString EditorUsageText() {
    return QStringLiteral(
        "Usage: velmoria-editor [FILE]\n"
        "       velmoria-editor --help | --version\n\n"
        "Opens the editor's window for Velmoria saved games; with FILE, opens\n"
        "FILE at start as the Open button does. The editor needs a graphical\n"
        "display (X11 or Wayland).\n\n"
        "  -h, --help     print this text and exit\n"
        "  -v, --version  print the version and exit\n"
        "  --             take the next argument as FILE, even with a leading -\n\n"
        "Before a save replaces a file, the version it replaces is kept in\n"
        "VELMORIA_BACKUP_DIR when set, else in $XDG_DATA_HOME/velmoria-editor/backups,\n"
        "by default ~/.local/share/velmoria-editor/backups; velmoria-save backups\n"
        "lists them and velmoria-save restore writes one back.\n\n"
        "Exit status: 0 when the window was closed and for --help and --version,\n"
        "1 when no display could be reached, 2 for a usage error.\n");
}

QString EditorVersionText() {
    // VELMORIA_VERSION has to expand to a string literal, which is joined to the surrounding text
    // at compile time.
    return QStringLiteral("velmoria-editor " VELMORIA_VERSION "\n");
}

} // namespace velmoria
