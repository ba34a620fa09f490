#include "tasks/TaskList.h"

#include "document/FileIdentity.h"
#include "document/UserErrors.h"
#include "tasks/DefaultSettings.h"
#include "tasks/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmoria {
namespace {

// A dangling link counts as present too: writing through it would create a
// file somewhere else.
bool SomethingAt(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString SettingsPathFor(const QString& executablePath) {
    return QDir(QFileInfo(executablePath).path())
        .filePath(QString::fromLatin1(kSettingsFileName.data(),
                                      static_cast<qsizetype>(kSettingsFileName.size())));
}

EnsureResult EnsureIniFile(const QString& iniPath) {
    if (SomethingAt(iniPath)) {
        return EnsureResult::Existed;
    }
    QFile file(iniPath);
    // NewOnly creates exclusively: a file that appears meanwhile is not
    // overwritten, and a link is not followed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return SomethingAt(iniPath) ? EnsureResult::Existed : EnsureResult::CannotCreate;
    }
    const std::string_view text = DefaultSettingsText();
    const bool written = file.write(text.data(), static_cast<qint64>(text.size())) ==
                             static_cast<qint64>(text.size()) &&
                         file.flush();
    if (!written) {
        const FileErrorCause cause(file);
        // A cut-short default would be taken for the user's own file next time.
        file.close();
        file.remove();
        throw FileError("write", iniPath, cause);
    }
    file.close();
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

TaskList LoadTasks(const QString& iniPath) {
    if (!QFileInfo::exists(iniPath)) {
        return {};
    }
    // A FIFO, a device or a link to one would hang or exhaust the memory.
    const UniqueFd fd = OpenRegularForReading(iniPath, kMaxSettingsSize, nullptr);
    return TasksFromText(ReadWhole(fd.Get(), iniPath));
}

} // namespace velmoria
