// One process as /proc shows it: its status, command line, program file,
// environment and whether it sees the file system as this one does.

#include "games/linux/ProcessView.h"

#include "games/linux/ProgramNames.h"
#include "platform/File.h"
#include "platform/ProcFiles.h"
#include "platform/SystemError.h"

#include <cstdlib>

namespace velmoria::games::running {
namespace {

// The value of a field of /proc/PID/status ("\nUid:"), to its line's end.
std::optional<std::string_view> StatusField(std::string_view status, std::string_view name) {
    const std::size_t at = status.find(name);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view value = status.substr(at + name.size());
    value = value.substr(0, value.find('\n'));
    while (!value.empty() && (value.front() == '\t' || value.front() == ' ')) {
        value.remove_prefix(1);
    }
    return value;
}

} // namespace

// False for a process that has gone (or is no process). Its status alone
// tells its name, state and users, in one read.
bool ReadProcess(long pid, ProcessView& view) {
    view.pid = pid;
    view.base = "/proc/" + std::to_string(pid);
    const platform::ProcText read = platform::ReadProcFile(view.base + "/status");
    if (read.failure && !read.MayNotRead()) {
        return false;
    }
    // Every field, the first one too, after a line break.
    const std::string status = "\n" + read.text;
    if (const std::optional<std::string_view> name = StatusField(status, "\nName:")) {
        view.comm = std::string(*name);
    }
    if (const std::optional<std::string_view> state = StatusField(status, "\nState:");
        state && !state->empty()) {
        view.state = state->front();
    }
    if (const std::optional<std::string_view> uid = StatusField(status, "\nUid:")) {
        const std::string uids(*uid);
        char* end = nullptr;
        view.uid = static_cast<std::int64_t>(std::strtoul(uids.c_str(), &end, 10));
        view.euid = static_cast<std::int64_t>(std::strtoul(end, nullptr, 10));
    } else {
        // hidepid keeps the files, not always the folder's owner: the
        // process's effective user.
        try {
            const platform::FileStatus folder = platform::PathStatus(view.base, true);
            view.euid = folder.ownerId;
        } catch (const platform::SystemError& e) {
            if (e.Kind() == platform::ErrorKind::NotFound) {
                return false;
            }
        }
    }
    const std::string cmdline = platform::ReadProcFile(view.base + "/cmdline").text;
    view.argv0 = cmdline.substr(0, cmdline.find('\0'));
    return true;
}

// What only its own user (and root) may read, for a process that counts.
void ReadInside(ProcessView& view, const std::string& ownNamespace) {
    const platform::ProcText exe = platform::ReadProcLink(view.base + "/exe");
    view.exe = exe.text;
    const platform::ProcText environ = platform::ReadProcFile(view.base + "/environ");
    view.environ = environ.text;
    view.sealed = environ.MayNotRead() && exe.text.empty();
    view.sameView = !view.sealed && !ownNamespace.empty() &&
                    platform::ReadProcLink(view.base + "/ns/mnt").text == ownNamespace &&
                    platform::ReadProcLink(view.base + "/root").text == "/";
}

// The variable's value in a NUL-separated environment block, or nullopt.
std::optional<std::string> EnvironmentValue(std::string_view block, std::string_view name) {
    while (!block.empty()) {
        const std::size_t end = block.find('\0');
        const std::string_view entry = block.substr(0, end);
        if (entry.size() > name.size() && StartsWith(entry, name) && entry[name.size()] == '=') {
            return std::string(entry.substr(name.size() + 1));
        }
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    }
    return std::nullopt;
}

} // namespace velmoria::games::running
