#pragma once
// The common tasks: the settings file beside the executable and the list
// of tasks read from it.

#include "document/LogLines.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

inline constexpr std::string_view kSettingsFileName = "VelmoraSavedGameEditor.ini";
inline constexpr std::string_view kNoDescription = "No description item in ini!";
inline constexpr std::string_view kIniCreateFailedMessage =
    "Could not find or create ini file \rIt is possible that you are running from a read-only "
    "location, like a cd.";

// Far above any real settings file; a larger one is refused unread.
inline constexpr std::uint64_t kMaxSettingsSize = std::uint64_t{16} << 20;

// The settings file's place: the executable's folder and kSettingsFileName.
std::filesystem::path SettingsPathFor(const std::filesystem::path& executablePath);

enum class EnsureResult { Existed, Created, CannotCreate };

// Writes the default settings text to iniPath when nothing is there yet;
// whatever exists at iniPath is never touched. CannotCreate when the file
// cannot be created (a read-only folder, say); a failure while writing it
// throws FileError naming the file, and no partial file is left behind.
EnsureResult EnsureIniFile(const std::filesystem::path& iniPath);

// descriptions[i] and TaskItemNames[i] belong to the i-th section.
struct TaskList {
    std::vector<std::string> descriptions;
    std::vector<std::string> TaskItemNames;
};

// A missing file gives an empty list; a file that exists but cannot be read,
// is no regular file or is kMaxSettingsSize or larger throws FileError
// naming it.
TaskList LoadTasks(const std::filesystem::path& iniPath);

// The tasks of settings text: one per section, in file order.
TaskList TasksFromText(std::string_view bytes);

// The log line a window shows when the settings file at iniPath gave no
// task, so an empty list of common tasks is never left unexplained: the
// file holds no section (text that is no settings text at all reads so),
// or there is no file. Nothing when there are tasks. Both windows show it.
std::optional<LogLine> NoTasksLine(const TaskList& tasks, const std::filesystem::path& iniPath);

} // namespace velmoria
