#pragma once
// What every velmoria-save command gets and gives back.

#include "cli/Arguments.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // refused file, failed operation, or (diff) a difference
inline constexpr int kExitUsage = 2;  // a usage error, or (diff) a file it cannot compare

// Every failure a command reports: the message goes to standard error and
// the tool exits with the status it carries. A usage error also shows the
// command's usage.
class CommandFailure {
public:
    explicit CommandFailure(std::string message, int exitStatus = kExitFailed,
                            bool showUsage = false)
        : message_(std::move(message)), exitStatus_(exitStatus), showUsage_(showUsage) {}
    const std::string& message() const { return message_; }
    int exitStatus() const { return exitStatus_; }
    bool showUsage() const { return showUsage_; }

private:
    std::string message_;
    int exitStatus_;
    bool showUsage_;
};

inline CommandFailure UsageError(std::string message) {
    return CommandFailure(std::move(message), kExitUsage, true);
}

struct CommandContext {
    Arguments args; // the words after the command's name, read by the command's options
    std::ostream& out;
    std::ostream& err;
    std::string executablePath; // the running tool, for files kept beside it; a path as PathFromArg
                                // reads one
};

struct CommandInfo {
    std::string_view name;
    std::string_view usage;    // one line, after "velmoria-save "
    std::string_view summary;  // what the command does
    std::string_view details;  // options and notes, shown by --help
    std::string_view examples; // shown by --help, one per line
    std::vector<OptionRule> options;
    std::size_t minOperands;
    std::size_t maxOperands;
    std::vector<std::string_view> operandNames; // for "missing NAME"
    int (*run)(CommandContext&);
};

// Commands, each in its own file.
int RunShow(CommandContext& ctx);
int RunGet(CommandContext& ctx);
int RunEdit(CommandContext& ctx);
int RunDiff(CommandContext& ctx);
int RunCheck(CommandContext& ctx);
int RunTasks(CommandContext& ctx);
int RunLevels(CommandContext& ctx);
int RunBackups(CommandContext& ctx);
int RunRestore(CommandContext& ctx);
int RunSaves(CommandContext& ctx);

} // namespace velmoria::cli
