// Listing the kept versions of a save, and writing one back.

#include "cli/CommandSupport.h"
#include "cli/EditLock.h"
#include "document/SaveBackups.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>

namespace velmoria::cli {
namespace {

std::string BackupFolderOf(const std::string& file) {
    try {
        const FileLocation where = LocateOutput(PathFromArg(file));
        return BackupFolderFor(where.folder, where.name, BackupRoot());
    } catch (const FileError& e) {
        throw CommandFailure(e.what());
    }
}

std::string ReadBytes(const std::string& path) {
    try {
        const UniqueFd fd = OpenRegularForReading(PathFromArg(path), kMaxSaveSize, nullptr);
        return ReadWhole(fd.Get(), PathFromArg(path));
    } catch (const FileError& e) {
        throw CommandFailure(e.what());
    }
}

// "2026-01-31T12-00-00Z..." as "2026-01-31 12:00:00 UTC".
std::string TimeOf(const std::string& fileName) {
    std::string t = fileName.substr(0, 19);
    t[10] = ' ';
    t[13] = ':';
    t[16] = ':';
    return t + " UTC";
}

} // namespace

int RunBackups(CommandContext& ctx) {
    bool json = false;
    std::string file;
    for (const std::string& arg : ctx.args) {
        if (arg == "--json") {
            json = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option \"" + arg + "\"");
        } else if (file.empty()) {
            file = arg;
        } else {
            throw UsageError("unexpected argument \"" + arg + "\"");
        }
    }
    if (file.empty()) {
        throw UsageError("missing FILE");
    }
    QJsonArray list;
    for (const BackupEntry& b : ListBackups(BackupFolderOf(file))) {
        SaveDocument doc;
        std::string name;
        std::string level;
        try {
            if (doc.Open(PathFromArg(b.path)) == OpenResult::Accepted) {
                name = doc.SaveName();
                level = doc.LevelCodeAsRead();
            }
        } catch (const FileError&) {
            // Listed all the same; restore refuses it.
        }
        if (json) {
            list.append(QJsonObject{
                {"time", QString::fromStdString(TimeOf(b.fileName))},
                {"size", static_cast<qint64>(b.size)},
                {"saveName", QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))},
                {"levelCode",
                 QString::fromLatin1(level.data(), static_cast<qsizetype>(level.size()))},
                {"path", PathFromArg(b.path)},
            });
        } else {
            ctx.out << TimeOf(b.fileName) << '\t' << b.size << '\t' << name << '\t' << level << '\t'
                    << b.path << '\n';
        }
    }
    if (json) {
        ctx.out << QJsonDocument(list).toJson(QJsonDocument::Indented).toStdString();
    }
    return kExitOk;
}

int RunRestore(CommandContext& ctx) {
    if (ctx.args.empty()) {
        throw UsageError("missing FILE");
    }
    if (ctx.args.size() > 2) {
        throw UsageError("unexpected argument \"" + ctx.args[2] + "\"");
    }
    const std::string& file = ctx.args[0];
    std::string from;
    if (ctx.args.size() == 2) {
        from = ctx.args[1];
    } else {
        const std::vector<BackupEntry> all = ListBackups(BackupFolderOf(file));
        if (all.empty()) {
            throw CommandFailure(file + ": no backup of it is kept");
        }
        from = all.front().path;
    }
    const std::string bytes = ReadBytes(from);
    SaveDocument check;
    if (check.OpenBytes(bytes) == OpenResult::Refused) {
        throw CommandFailure(from + ": " + std::string(kRefusedMessage) + "; nothing written");
    }
    const EditLock lock(file);
    ReplaceOptions options;
    options.keepBackup = true;
    ReplaceResult result;
    try {
        const FileLocation target = LocateOutput(PathFromArg(file));
        if (target.exists && target.id != lock.Locked()) {
            throw CommandFailure(file + ": changed while being edited; nothing written");
        }
        result = ReplaceFile(
            target, [&](const ChunkSink& sink) { sink(bytes); }, options);
    } catch (const UserError& e) {
        throw CommandFailure(e.what());
    }
    ctx.out << "Restored from " << from << '\n' << kSavedMessage << '\n';
    if (!result.backup.empty()) {
        ctx.out << result.backup << '\n';
    }
    return kExitOk;
}

} // namespace velmoria::cli
