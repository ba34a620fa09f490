#include "tasks/TaskList.h"

#include "document/UserErrors.h"
#include "platform/File.h"
#include "tasks/DefaultSettings.h"
#include "tasks/SettingsFile.h"

namespace velmoria {
namespace {

namespace fs = std::filesystem;

// A dangling link counts as present too: writing through it would create a
// file somewhere else.
bool SomethingAt(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

} // namespace

fs::path SettingsPathFor(const fs::path& executablePath) {
    return executablePath.parent_path() / kSettingsFileName;
}

EnsureResult EnsureIniFile(const fs::path& iniPath) {
    if (SomethingAt(iniPath)) {
        return EnsureResult::Existed;
    }
    platform::File file;
    try {
        // Created exclusively: a file that appears meanwhile is not
        // overwritten, and a link is not followed.
        file = platform::CreateNewFile(iniPath);
    } catch (const platform::SystemError&) {
        return SomethingAt(iniPath) ? EnsureResult::Existed : EnsureResult::CannotCreate;
    }
    try {
        file.WriteAll(DefaultSettingsText());
    } catch (const platform::SystemError& error) {
        // A cut-short default would be taken for the user's own file next time.
        file.Close();
        std::error_code ignored;
        fs::remove(iniPath, ignored);
        throw FileError("write", iniPath, FileErrorCause(error.Text()));
    }
    return EnsureResult::Created;
}

TaskList TasksFromText(std::string_view bytes) {
    const SettingsFile settings = SettingsFile::Parse(bytes);
    TaskList tasks;
    for (const std::string& section : settings.Sections()) {
        tasks.descriptions.push_back(settings.Value(section, "Description", kNoDescription));
        tasks.TaskItemNames.push_back(settings.Value(section, "ItemName", ""));
    }
    return tasks;
}

TaskList LoadTasks(const fs::path& iniPath) {
    std::error_code missing;
    if (!fs::exists(iniPath, missing)) {
        return {};
    }
    platform::File file;
    std::uint64_t size = 0;
    try {
        // A FIFO, a device or a link to one would hang or exhaust the memory.
        file = platform::OpenForReading(iniPath);
        size = file.Size();
    } catch (const platform::SystemError& error) {
        throw FileError("open", iniPath, FileErrorCause(error.Text()));
    }
    if (size >= kMaxSettingsSize) {
        throw FileError("open", iniPath,
                        "The file is " + std::to_string(kMaxSettingsSize >> 20) + " MB or larger");
    }
    try {
        return TasksFromText(file.ReadAll());
    } catch (const platform::SystemError& error) {
        throw FileError("read", iniPath, FileErrorCause(error.Text()));
    }
}

std::optional<LogLine> NoTasksLine(const TaskList& tasks, const fs::path& iniPath) {
    if (!tasks.descriptions.empty()) {
        return std::nullopt;
    }
    std::error_code missing;
    const bool there = fs::exists(iniPath, missing); // a dangling link leads to nothing
    return LogLine{
        {LogPart::Kind::Words, "No common tasks: the settings file \"", 0},
        {LogPart::Kind::Path, platform::PathText(iniPath), 0},
        {LogPart::Kind::Words, there ? "\" holds no task sections" : "\" is not there", 0},
    };
}

} // namespace velmoria
