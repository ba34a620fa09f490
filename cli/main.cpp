// velmoria-save: inspect, edit and compare Velmoria saved games from scripts.

#include "cli/Command.h"
#include "cli/CommandSupport.h"

#include <QCoreApplication>
#include <array>
#include <exception>
#include <iostream>

using namespace velmoria::cli;

namespace {

constexpr std::array<CommandInfo, 8> kCommands = {{
    {"show", "show FILE", "Print the save name, the level and every entry.", RunShow},
    {"get", "get FILE NAME", "Print the value of the first entry named NAME.", RunGet},
    {"edit", "edit FILE [--set NAME VALUE]... [--level CODE] [--name TEXT] [-o OUT] [--no-backup]",
     "Apply the edits in order and write FILE in place, or OUT; the replaced file is kept as a "
     "backup unless --no-backup.",
     RunEdit},
    {"diff", "diff A B",
     "List what differs between two saves; exit 1 when they differ. diff FILE BACKUP shows what "
     "a restore would change.",
     RunDiff},
    {"check", "check FILE", "Exit 0 for a valid saved game, 1 with the reason otherwise.",
     RunCheck},
    {"tasks", "tasks SAVE [--ini FILE]",
     "List each task with its entry's value; tasks from FILE, beside the tool, or built in.",
     RunTasks},
    {"backups", "backups FILE [--json]",
     "List the kept versions of FILE, newest first: time, size, save name, level code, path.",
     RunBackups},
    {"restore", "restore FILE [BACKUP]",
     "Write the newest backup of FILE (or BACKUP) back to it, keeping the current file as a "
     "backup too.",
     RunRestore},
}};

void PrintUsage(std::ostream& os) {
    os << "Usage: velmoria-save COMMAND ARGS...\n\nCommands:\n";
    for (const CommandInfo& c : kCommands) {
        os << "  velmoria-save " << c.usage << "\n      " << c.summary << '\n';
    }
    os << "\nExit status: 0 success, 1 a refused file or a failed operation, 2 a usage error.\n"
          "Names and values are taken and printed as the bytes they are.\n"
          "Backups are kept in VELMORIA_BACKUP_DIR when set, else in the user's data folder.\n";
}

void PrintCommandUsage(std::ostream& os, const CommandInfo& c) {
    os << "Usage: velmoria-save " << c.usage << "\n" << c.summary << '\n';
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(std::cout);
        return kExitOk;
    }
    for (const CommandInfo& command : kCommands) {
        if (command.name != name) {
            continue;
        }
        CommandContext ctx{{}, std::cout, std::cerr, app.applicationFilePath().toStdString()};
        for (int i = 2; i < argc; ++i) {
            ctx.args.emplace_back(argv[i]);
        }
        if (IsHelp(ctx)) {
            PrintCommandUsage(std::cout, command);
            return kExitOk;
        }
        try {
            const int rc = command.run(ctx);
            std::cout.flush();
            return rc;
        } catch (const UsageError& e) {
            std::cerr << "velmoria-save " << name << ": " << e.message() << '\n';
            PrintCommandUsage(std::cerr, command);
            return kExitUsage;
        } catch (const CommandFailure& e) {
            std::cerr << "velmoria-save " << name << ": " << e.message() << '\n';
            return kExitFailed;
        } catch (const std::exception& e) {
            std::cerr << "velmoria-save " << name << ": " << e.what() << '\n';
            return kExitFailed;
        }
    }
    std::cerr << "velmoria-save: unknown command \"" << name << "\"\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
}
