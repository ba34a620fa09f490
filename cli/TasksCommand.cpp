#include "cli/CommandSupport.h"
#include "cli/FdOutput.h"
#include "tasks/DefaultSettings.h"
#include "tasks/ExactNameLookup.h"
#include "tasks/TaskList.h"

#include <filesystem>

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
            // Read by the bytes of its name, which need not be UTF-8.
            return {ShownPath(iniArg), TasksFromText(ReadInputBytes(iniArg))};
        }
        const std::filesystem::path beside = SettingsPathFor(PathFromArg(ctx.executablePath));
        std::error_code missing;
        if (std::filesystem::exists(beside, missing)) {
            return {ShownPath(platform::PathText(beside)), LoadTasks(beside)};
        }
        return {"compiled-in default", TasksFromText(DefaultSettingsText())};
    } catch (const FileError& e) {
        throw CommandFailure(e.what());
    }
}

} // namespace

int RunTasks(CommandContext& ctx) {
    const std::string& save = ctx.args.operands[0];
    const std::string* iniValue = ctx.args.Value("--ini");
    const std::string ini = iniValue == nullptr ? std::string() : *iniValue;
    if (save == "-" && ini == "-") {
        throw UsageError("standard input can be only one of SAVE and --ini");
    }

    SaveDocument doc;
    OpenOrFail(doc, save);
    const TaskSource source = ReadTasks(ctx, ini);
    const EntryTree& tree = doc.Tree();
    std::ostream& out = ctx.out;
    out << "Tasks from: " << Utf8Piece{source.label} << '\n';
    const TaskList& tasks = source.tasks;
    for (std::size_t i = 0; i < tasks.descriptions.size(); ++i) {
        const std::string& name = tasks.TaskItemNames[i];
        out << tasks.descriptions[i] << "\n  " << (name.empty() ? "(no ItemName)" : name);
        const NodeId k = LookUpExactName(tree, name);
        if (k == kNoNode) {
            out << ": not found\n";
        } else {
            out << " = " << tree.Value(k) << '\n';
        }
    }
    return kExitOk;
}

} // namespace velmoria::cli
