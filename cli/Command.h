#pragma once
// What every velmoria-save command gets and gives back.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // refused file, failed operation, or (diff) a difference
inline constexpr int kExitUsage = 2;

struct CommandContext {
    std::vector<std::string> args; // the words after the command's name, as bytes
    std::ostream& out;
    std::ostream& err;
    std::string executablePath; // the running tool, for files kept beside it
};

// A usage error: the message, then the command's usage, exit 2.
class UsageError {
public:
    explicit UsageError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// A failure reported on standard error with exit 1.
class CommandFailure {
public:
    explicit CommandFailure(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

struct CommandInfo {
    std::string_view name;
    std::string_view usage;   // one line, after "velmoria-save "
    std::string_view summary; // what the command does
    int (*run)(CommandContext&);
};

// Commands, each in its own file.
int RunShow(CommandContext& ctx);
int RunGet(CommandContext& ctx);
int RunEdit(CommandContext& ctx);
int RunDiff(CommandContext& ctx);
int RunCheck(CommandContext& ctx);
int RunTasks(CommandContext& ctx);
int RunBackups(CommandContext& ctx);
int RunRestore(CommandContext& ctx);

} // namespace velmoria::cli
