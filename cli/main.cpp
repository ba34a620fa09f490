// velmoria-save: inspect, edit and compare Velmoria saved games from scripts.

#include "cli/Command.h"
#include "cli/CommandSupport.h"

#include <QCoreApplication>
#include <array>
#include <clocale>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

using namespace velmoria::cli;

namespace {

constexpr std::array<CommandInfo, 6> kCommands = {{
    {"show", "show FILE", "Print the save name, the level and every entry.", RunShow},
    {"get", "get FILE NAME", "Print the value of the first entry named NAME.", RunGet},
    {"edit", "edit FILE [--set NAME VALUE]... [--level CODE] [--name TEXT] [-o OUT]",
     "Apply the edits in order and write FILE in place, or OUT.", RunEdit},
    {"diff", "diff A B", "List what differs between two saves; exit 1 when they differ.", RunDiff},
    {"check", "check FILE", "Exit 0 for a valid saved game, 1 with the reason otherwise.",
     RunCheck},
    {"tasks", "tasks SAVE [--ini FILE]",
     "List each task with its entry's value; tasks from FILE, beside the tool, or built in.",
     RunTasks},
}};

void PrintUsage(std::ostream& os) {
    os << "Usage: velmoria-save COMMAND ARGS...\n\nCommands:\n";
    for (const CommandInfo& c : kCommands) {
        os << "  velmoria-save " << c.usage << "\n      " << c.summary << '\n';
    }
    os << "\nExit status: 0 success, 1 a refused file or a failed operation, 2 a usage error.\n"
          "Names and values are taken and printed as the bytes they are.\n";
}

void PrintCommandUsage(std::ostream& os, const CommandInfo& c) {
    os << "Usage: velmoria-save " << c.usage << "\n" << c.summary << '\n';
}

} // namespace

int main(int argc, char** argv) {
    // Only tasks asks the application object (for the tool's own folder);
    // the other commands spare the few milliseconds it takes to start.
    std::optional<QCoreApplication> app;
    if (argc >= 2 && std::string_view(argv[1]) == "tasks") {
        app.emplace(argc, argv);
    } else {
        std::setlocale(LC_ALL, ""); // as the application object would
    }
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
        CommandContext ctx{{},
                           std::cout,
                           std::cerr,
                           app ? QCoreApplication::applicationFilePath().toStdString() : ""};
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
