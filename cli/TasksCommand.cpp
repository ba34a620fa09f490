#include "cli/CommandSupport.h"
#include "tasks/DefaultSettings.h"
#include "tasks/EntrySearch.h"
#include "tasks/TaskList.h"

#include <QFile>
#include <QFileInfo>

namespace velmoria::cli {
namespace {

struct TaskSource {
    std::string label; // the settings file, or the compiled-in default
    TaskList tasks;
};

// A file named on the command line must be there; the editor's own file is
// optional and stands back for the default when missing. Nothing is written.
TaskSource ReadTasks(const CommandContext& ctx, const std::string& iniArg) {
    try {
        if (!iniArg.empty()) {
            const QString path = PathFromArg(iniArg);
            if (!QFileInfo::exists(path)) {
                throw FileError("open", path, "No such file or directory");
            }
            return {iniArg, LoadTasks(path)};
        }
        const QString beside = SettingsPathFor(QString::fromStdString(ctx.executablePath));
        if (QFileInfo::exists(beside)) {
            return {QFile::encodeName(beside).toStdString(), LoadTasks(beside)};
        }
        return {"compiled-in default", TasksFromText(DefaultSettingsText())};
    } catch (const FileError& e) {
        throw CommandFailure(e.what());
    }
}

} // namespace

int RunTasks(CommandContext& ctx) {
    std::string save;
    std::string ini;
    bool iniGiven = false;
    const std::vector<std::string>& a = ctx.args;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--ini") {
            if (i + 1 >= a.size()) {
                throw UsageError("--ini needs a file");
            }
            if (iniGiven) {
                throw UsageError("--ini given twice");
            }
            iniGiven = true;
            ini = a[++i];
            if (ini.empty()) {
                throw UsageError("--ini needs a file");
            }
        } else if (a[i].size() > 1 && a[i][0] == '-') {
            throw UsageError("unknown option \"" + a[i] + "\"");
        } else if (save.empty()) {
            save = a[i];
        } else {
            throw UsageError("unexpected argument \"" + a[i] + "\"");
        }
    }
    if (save.empty()) {
        throw UsageError("missing SAVE");
    }

    SaveDocument doc;
    OpenOrFail(doc, save);
    const TaskSource source = ReadTasks(ctx, ini);
    const EntryTree& tree = doc.Tree();
    std::ostream& out = ctx.out;
    out << "Tasks from: " << source.label << '\n';
    const TaskList& tasks = source.tasks;
    for (std::size_t i = 0; i < tasks.descriptions.size(); ++i) {
        const std::string& name = tasks.TaskItemNames[i];
        out << tasks.descriptions[i] << "\n  " << (name.empty() ? "(no ItemName)" : name);
        const NodeId k = FindEntryByName(tree, name);
        if (k == kNoNode) {
            out << ": not found\n";
        } else {
            out << " = " << tree.Value(k) << '\n';
        }
    }
    return kExitOk;
}

} // namespace velmoria::cli
