// velmoria-save: inspect, edit and compare Velmoria saved games from scripts.

#include "cli/Command.h"
#include "cli/CommandSupport.h"
#include "cli/FdOutput.h"
#include "cli/TextEscapes.h"
#include "cli/ToolMain.h"
#include "cli/WideText.h"
#include "document/FileReplace.h"
#include "document/UserErrors.h"
#include "platform/KnownFolders.h"
#include "platform/Memory.h"
#include "platform/Process.h"

#include <array>
#include <clocale>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string_view>

using namespace velmoria::cli;
namespace platform = velmoria::platform;

namespace {

// By the pattern of edit's rules (--set takes 2, -o is a short form), --json has no short form and
// takes no value; every command whose usage offers --json shares this rule.
const OptionRule kJson{"--json", {}, 0, {}};

// Where backups go when VELMORIA_BACKUP_DIR is not set (platform::UserDataFolder),
// as the usage and the help of backups say it.
#ifdef _WIN32
#define VELMORIA_BACKUPS_DEFAULT "%LOCALAPPDATA%\\velmoria-editor\\backups"
// Spliced into backups' details in the middle of a sentence, after "(a full path) when\n" and
// before "a clock set back", so its line breaks decide how that paragraph wraps.
#define VELMORIA_BACKUPS_DEFAULT_LINES                                                             \
    "it is set, else in %LOCALAPPDATA%\\velmoria-editor\\backups (the user's local\n"              \
    "application data folder). Backups are numbered as they are made, so\n"
#else
// Holds a line break of its own; PrintUsage puts ".\n" after it.
#define VELMORIA_BACKUPS_DEFAULT                                                                   \
    "$XDG_DATA_HOME/velmoria-editor/backups, by default\n"                                         \
    "~/.local/share/velmoria-editor/backups"
#define VELMORIA_BACKUPS_DEFAULT_LINES                                                             \
    "it is set, else in $XDG_DATA_HOME/velmoria-editor/backups (by default\n"                      \
    "~/.local/share/velmoria-editor/backups). Backups are numbered as they are made, so\n"
#endif

// How text arguments are read and output is written. A Windows user types
// characters, which the game's window takes as their Windows-1252 bytes;
// a console shows characters, while a file or a pipe keeps bytes.
#ifdef _WIN32
#define VELMORIA_TEXT_NOTE                                                                         \
    "NAME, VALUE, --name and --level are read as the characters typed, each one the\n"             \
    "Windows-1252 byte the save holds for it (as for --json below); a character with no\n"         \
    "such byte is refused. Printed to a console, a save's bytes show as their\n"                   \
    "Windows-1252 characters. Written to a file or a pipe, the output is the bytes as\n"           \
    "they are, as on every system: show FILE > OUT keeps every byte.\n"
#else
#define VELMORIA_TEXT_NOTE "Names and values are taken and printed as the bytes they are.\n"
#endif

// Listings whose every text is the tool's own UTF-8 (paths, and save names
// made visible as UTF-8), as JSON is; the others carry a save's bytes.
bool WritesUtf8(std::string_view command, const Arguments& args) {
    // Chooses the UTF-8 output form for the buffer; any command given --json, and these four
    // listings, use it.
    return args.Has("--json") || command == "saves" || command == "backups" ||
           command == "restore" || command == "levels";
}

// Printed in the general usage and in the help of every command whose usage string mentions
// --json.
constexpr std::string_view kJsonNote =
    "With --json the output is one JSON document in UTF-8. Saves hold Windows-1252 bytes,\n"
    "and every byte of a save, and of a file name, stands for exactly one character: its\n"
    "Windows-1252 character (U+00XX for most, the code page's own for 0x80 to 0x9f), and\n"
    "for the five bytes that code page leaves unassigned (0x81, 0x8d, 0x8f, 0x90, 0x9d)\n"
    "the control character of the same number (U+0081 ...). Bytes that happen to be UTF-8\n"
    "are read the same way, one character each. A script turns each character back into\n"
    "its byte and has the bytes exactly. \"line\" is the entry's line in the file, from 1.\n";

// Built once on first call; the order here is both the order usage lists commands and the order
// RunVelmoriaSave searches them. Each entry gives name, usage, summary, details, examples, option
// rules, the least and most operands, the operand names and the function run; restore's 1 to 2
// makes BACKUP optional.
const std::vector<CommandInfo>& Commands() {
    static const std::vector<CommandInfo> commands = {
        {"show",
         "show [--json] FILE",
         "Print the save name, the level and every entry.",
         "Entries under a table are indented by two blanks. A name or value holding a\n"
         "control character or \" = \", starting with a quote, or a name with a blank at\n"
         "either end, is printed in double quotes with \\\\, \\\", \\t, \\n, \\r and \\xHH "
         "escapes.\n"
         "FILE - reads standard input.\n",
         "velmoria-save show slot1.sav\n"
         "velmoria-save show --json slot1.sav | jq '.entries[] | select(.table == \"saved\")'\n",
         {kJson},
         1,
         1,
         {"FILE"},
         RunShow},
        {"get",
         "get [--json] FILE NAME",
         "Print the value of the first entry named NAME.",
         "The value is printed as its bytes. Use -- before a NAME that starts with -.\n",
         "velmoria-save get slot1.sav saved.Global.rank\n"
         "velmoria-save get --json slot1.sav -- -odd-name\n",
         {kJson},
         2,
         2,
         {"FILE", "NAME"},
         RunGet},
        {"edit",
         "edit FILE [--set NAME VALUE]... [--level CODE] [--name TEXT] [--drop-after-nul] [-o OUT]"
         " [--no-backup] [--even-if-running]",
         "Apply the edits in order and write FILE in place, or OUT.",
         "Values and the name are trimmed as the editor trims them, and each change is\n"
         "reported on a line of its own, as the editor's log tells it (an emptied name is\n"
         "written as \"No name! - 0:00\"). A file whose text ends at a NUL byte\n"
         "before its end is refused unless --drop-after-nul says to drop the bytes from\n"
         "there. When nothing changes and no -o is given, the file is left as it was.\n"
         "-o - writes the save to standard output and the report to standard error;\n"
         "FILE - reads standard input (then -o is needed).\n"
         "The file replaced is first kept as a backup (see backups), and the report ends\n"
         "with \"The version it replaced is kept as PATH\"; --no-backup keeps none. The edit\n"
         "waits while another edit of FILE (by this tool or the editor's Save) is under\n"
         "way. A save of 4 GB or more is refused and nothing is written; an interrupted\n"
         "edit leaves no temporary file.\n"
         "While the game runs in the Wine prefix the file is in or from the Steam folder\n"
         "that holds it, or whether it runs cannot be told, nothing is written (the game\n"
         "may write over it when it saves) unless --even-if-running is given.\n",
         "velmoria-save edit slot1.sav --set saved.Global.rank 5 --level casa\n"
         "velmoria-save edit slot1.sav --name 'Before the bridge' -o slot2.sav\n"
         "velmoria-save edit slot1.sav --level casa | tail -n1 | sed 's/^The version it replaced "
         "is kept as //'\n",
         {{"--set", {}, 2, "NAME and VALUE", true},
          {"--level", {}, 1, "a level code"},
          {"--name", {}, 1, "a value"},
          {"--drop-after-nul", {}, 0, {}},
          {"--output", "-o", 1, "a file name", false, true},
          {"--no-backup", {}, 0, {}},
          {"--even-if-running", {}, 0, {}}},
         1,
         1,
         {"FILE"},
         RunEdit},
        {"diff",
         "diff [--json] A B",
         "List what differs between two saves, order included.",
         "Exit status 0 when they hold the same, 1 when they differ, 2 when a file cannot\n"
         "be read or is not a saved game. An entry found elsewhere is reported as\n"
         "\"moved: TABLE / NAME from line N to line M\". diff FILE BACKUP shows what a\n"
         "restore of that backup would change. A level code that differs only in letter\n"
         "case and line ends that differ, which every save rewrites, are no difference:\n"
         "one line starting \"note: \" names them.\n",
         "velmoria-save diff before.sav after.sav\n"
         "velmoria-save diff --json before.sav after.sav | jq '.differences | length'\n",
         {kJson},
         2,
         2,
         {"A", "B"},
         RunDiff},
        {"check",
         "check FILE",
         "Exit 0 for a valid saved game, 1 with the reason otherwise.",
         "Also reports an unknown level code and a NUL byte that ends the text early.\n",
         "velmoria-save check slot1.sav && echo fine\n",
         {},
         1,
         1,
         {"FILE"},
         RunCheck},
        {"tasks",
         "tasks SAVE [--ini FILE]",
         "List each task with its entry's value; tasks from FILE, beside the tool, or built in.",
         "",
         "velmoria-save tasks slot1.sav\n"
         "velmoria-save tasks slot1.sav --ini my-tasks.ini\n",
         {{"--ini", {}, 1, "a file", false, true}},
         1,
         1,
         {"SAVE"},
         RunTasks},
        {"levels",
         "levels",
         "List the level codes with their titles, one a line, separated by a tab.",
         "",
         "velmoria-save levels | grep -i harbour\n",
         {},
         0,
         0,
         {},
         RunLevels},
        {"backups",
         "backups [--json] FILE",
         "List the kept versions of FILE, the last made first: time, size, save name, level "
         "code, path.",
         "Fields are separated by a tab. Every save that replaces a file keeps the replaced\n"
         "version first, the newest 20 of each save, in VELMORIA_BACKUP_DIR (a full path) "
         "when\n" VELMORIA_BACKUPS_DEFAULT_LINES
         "a clock set back or ahead never changes which is newest; the time shown is the\n"
         "clock's when it was made. A backups folder that is not the user's own, or that others\n"
         "may write in, is refused by name. With none kept, \"No backups of FILE\" goes to\n"
         "standard error (exit status 0).\n",
         "velmoria-save backups slot1.sav\n"
         "velmoria-save diff slot1.sav \"$(velmoria-save backups slot1.sav | head -n1 | cut "
         "-f5)\"\n",
         {kJson},
         1,
         1,
         {"FILE"},
         RunBackups},
        {"restore",
         "restore FILE [BACKUP] [--even-if-running]",
         "Write the newest backup of FILE (or BACKUP) back to it, keeping the current file as a "
         "backup too.",
         "BACKUP must be a valid saved game smaller than 4 GB; nothing is written otherwise.\n"
         "Without BACKUP, the newest backup that is a valid saved game is taken, and each\n"
         "newer one passed over is named on standard error. A restore can itself be undone by\n"
         "restoring again. The report ends with \"The version it replaced is kept as PATH\",\n"
         "the current file's backup. While the game runs for FILE (as for edit), or\n"
         "whether it runs cannot be told, nothing is written unless --even-if-running is\n"
         "given.\n",
         "velmoria-save restore slot1.sav\n",
         {{"--even-if-running", {}, 0, {}}},
         1,
         2,
         {"FILE", "BACKUP"},
         RunRestore},
        {"saves",
         "saves [--json]",
         "List the saves in the game's folders, newest first: time, save name, level code, "
         "level title, path.",
         "Looks in the game's Profiles folder in every Wine prefix of the user: ~/.wine,\n"
         "WINEPREFIX, Steam's Proton prefixes in every Steam library (also Flatpak Steam's),\n"
         "Lutris, Bottles and Heroic prefixes, and the Windows VirtualStore copies in them;\n"
         "and in the Profiles folder of the game as Steam installed it, in\n"
         "steamapps/common/FOLDER of every Steam library, when that folder holds a save.\n"
         "A file whose seven header lines do not end within its first 4 MiB is not listed.\n"
         "Fields are separated by a tab; the time is UTC, any year shown as it is; a level\n"
         "code the table does not hold has the title unknown.\n",
         "velmoria-save saves\n"
         "velmoria-save show \"$(velmoria-save saves | head -n1 | cut -f5)\"\n",
         {kJson},
         0,
         0,
         {},
         RunSaves},
    };
    return commands;
}

void PrintUsage(std::ostream& os) {
    os << "Usage: velmoria-save COMMAND [ARGS...]\n"
          "       velmoria-save --help | --version\n\nCommands:\n";
    for (const CommandInfo& c : Commands()) {
        os << "  velmoria-save " << c.usage << "\n      " << c.summary << '\n';
    }
    // VELMORIA_TEXT_NOTE and VELMORIA_BACKUPS_DEFAULT join the neighbouring literals at compile
    // time into one string.
    os << "\nExit status: 0 success, 1 a refused file or a failed operation, 2 a usage "
          "error.\n" VELMORIA_TEXT_NOTE
          "FILE - is standard input; -- ends the options. velmoria-save COMMAND --help tells\n"
          "more.\n"
          "Backups are kept in VELMORIA_BACKUP_DIR when set, else in\n" VELMORIA_BACKUPS_DEFAULT
          ".\n\n"
       << kJsonNote << "\nExample:\n  velmoria-save show slot1.sav\n";
}

void PrintCommandUsage(std::ostream& os, const CommandInfo& c) {
    os << "Usage: velmoria-save " << c.usage << "\n" << c.summary << '\n';
}

// Usage line and summary, then details when there are any, the JSON note only for a usage that
// names --json, then the examples.
void PrintCommandHelp(std::ostream& os, const CommandInfo& c) {
    PrintCommandUsage(os, c);
    if (!c.details.empty()) {
        os << '\n' << c.details;
    }
    if (c.usage.find("--json") != std::string_view::npos) {
        os << '\n' << kJsonNote;
    }
    os << "\nExamples:\n";
    std::string_view examples = c.examples;
    // Each example line is indented by two blanks; a last line with no newline is still printed
    // whole, since find gives npos and substr takes the rest.
    while (!examples.empty()) {
        const std::size_t end = examples.find('\n');
        os << "  " << examples.substr(0, end) << '\n';
        examples = end == std::string_view::npos ? std::string_view() : examples.substr(end + 1);
    }
}

// The running tool's own file, links followed; only tasks asks for it (the
// folder its settings file is kept in). Empty when the system cannot say.
std::string ToolFile() {
    // A SystemError from the platform query gives an empty string instead of ending the command.
    try {
#ifdef _WIN32
        // As the entry carries the arguments (WTF-8), so that PathFromArg
        // gives back the very name, whatever the ANSI code page holds.
        const std::wstring wide = platform::ProgramFile().wstring();
        // wchar_t is 16 bits on Windows, so each unit copies over to char16_t unchanged, lone
        // surrogates included.
        return Wtf8FromUtf16(std::u16string(wide.begin(), wide.end()));
#else
        return platform::ProgramFile().string();
#endif
    } catch (const platform::SystemError&) {
        return {};
    }
}

// Flushes standard output once at the end, so a failed write can still change the exit status.
int Finish(FdOutput& outBuffer, std::string_view command, int status) {
    if (!outBuffer.Flush()) {
        std::cerr << "velmoria-save" << (command.empty() ? "" : " ") << command
                  << ": cannot write to standard output: " << outBuffer.ErrorText() << '\n';
        // A flush failure turns success into kExitFailed but keeps any status that already tells
        // of a failure, such as a usage error.
        return status == kExitOk ? kExitFailed : status;
    }
    return status;
}

} // namespace

int velmoria::cli::RunVelmoriaSave(int argc, char** argv) {
    // An interrupted edit leaves no half-written temporary beside the save.
    velmoria::RemoveTemporariesOnSignals();
    // Takes the locale the environment names instead of the C library's default "C".
    std::setlocale(LC_ALL, "");
    // Done before outBuffer is created, so no byte reaches standard output in text mode.
    platform::UseBinaryStandardStreams();
    FdOutput outBuffer(platform::StandardStream::Output);
    std::ostream out(&outBuffer);
    // With no command nothing goes to standard output: usage goes to standard error with the usage
    // exit status.
    if (argc < 2) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    const std::string_view name = argv[1];
    // General help goes to standard output through the buffer, so Finish reports a write failure
    // for it too.
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(out);
        return Finish(outBuffer, {}, kExitOk);
    }
    if (name == "--version" || name == "-v") {
        out << "velmoria-save " << VELMORIA_VERSION << '\n';
        return Finish(outBuffer, {}, kExitOk);
    }
    // A command is found only by its exact name; anything else falls through to the
    // unknown-command message.
    for (const CommandInfo& command : Commands()) {
        if (command.name != name) {
            continue;
        }
        // The words after the command name; the null at argv[argc] is not included.
        std::vector<std::string> words(argv + 2, argv + argc);
        try {
            CommandContext ctx{ReadArguments(words, {command.options, command.minOperands,
                                                     command.maxOperands, command.operandNames}),
                               out, std::cerr, name == "tasks" ? ToolFile() : std::string()};
            // Set after parsing, since --json is an option, and before help is printed, so the
            // help of these commands goes out in the same form as their output.
            if (WritesUtf8(name, ctx.args)) {
                outBuffer.SetForm(OutputForm::Utf8);
            }
            if (ctx.args.help) {
                PrintCommandHelp(out, command);
                return Finish(outBuffer, name, kExitOk);
            }
            const int status = command.run(ctx);
            // A mapped file shortened while it was read makes even a successful run fail, through
            // the CommandFailure handler below.
            if (platform::MappedFileWasCut()) {
                throw CommandFailure(std::string(kCutWhileReadMessage));
            }
            return Finish(outBuffer, name, status);
        } catch (const CommandFailure& e) {
            // Standard output is flushed before the message is written to standard error; the exit
            // status comes from the exception.
            const int status = Finish(outBuffer, name, e.exitStatus());
            std::cerr << "velmoria-save " << name << ": " << e.message() << '\n';
            // Some failures also show the command's usage line after the message.
            if (e.showUsage()) {
                PrintCommandUsage(std::cerr, command);
            }
            return status;
        } catch (const std::bad_alloc&) {
            // A save under the size limit that this process cannot hold.
            const int status = Finish(outBuffer, name, kExitFailed);
            std::cerr << "velmoria-save " << name << ": " << NoMemoryForSaveReason() << '\n';
            return status;
        } catch (const std::exception& e) {
            // Any other standard exception ends the command with its what() text and kExitFailed.
            const int status = Finish(outBuffer, name, kExitFailed);
            std::cerr << "velmoria-save " << name << ": " << e.what() << '\n';
            return status;
        }
    }
    // The unknown name is escaped, so control bytes or bytes that are not UTF-8 cannot garble the
    // terminal.
    std::cerr << "velmoria-save: unknown command \"" << VisibleText(name) << "\"\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
}
