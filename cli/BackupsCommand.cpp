// Listing the kept versions of a save, and writing one back.

#include "cli/CommandSupport.h"
#include "cli/EditLock.h"
#include "cli/RunningGameCheck.h"
#include "cli/TextEscapes.h"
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
    const bool json = ctx.args.Has("--json");
    const std::string& file = ctx.args.operands[0];
    if (file == "-") {
        throw UsageError("backups are kept of files; standard input has none");
    }
    QJsonArray list;
    const std::vector<BackupEntry> backups = ListBackups(BackupFolderOf(file));
    if (backups.empty() && !json) {
        // Said apart from the list, which a script reads: empty is no failure.
        ctx.err << "No backups of " << ShownPath(file) << '\n';
    }
    for (const BackupEntry& b : backups) {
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
                {"saveName", JsonText(name)},
                {"levelCode", JsonText(level)},
                {"path", PathFromArg(b.path)},
            });
        } else {
            ctx.out << TimeOf(b.fileName) << '\t' << b.size << '\t' << VisibleText(name) << '\t'
                    << VisibleText(level) << '\t' << ShownPath(b.path) << '\n';
        }
    }
    if (json) {
        ctx.out << QJsonDocument(list).toJson(QJsonDocument::Indented).toStdString();
    }
    return kExitOk;
}

int RunRestore(CommandContext& ctx) {
    const std::string& file = ctx.args.operands[0];
    if (file == "-") {
        throw UsageError("restore writes a file; - is not one");
    }
    RefuseWhileGameRuns(ctx, file);
    std::string from;
    if (ctx.args.operands.size() == 2) {
        from = ctx.args.operands[1];
    } else {
        const std::vector<BackupEntry> all = ListBackups(BackupFolderOf(file));
        if (all.empty()) {
            throw CommandFailure(ShownPath(file) + ": no backup of it is kept");
        }
        from = all.front().path;
    }
    const ByteBuffer bytes = ReadInputBytes(from);
    SaveDocument check;
    if (check.OpenBytes(bytes) == OpenResult::Refused) {
        throw CommandFailure(ShownPath(from) + ": " + std::string(kRefusedMessage) +
                             "; nothing written");
    }
    const EditLock lock(file);
    ReplaceOptions options;
    options.keepBackup = true;
    ReplaceResult result;
    try {
        const FileLocation target = LocateOutput(PathFromArg(file));
        if (target.exists && target.id != lock.Locked()) {
            throw CommandFailure(ShownPath(file) + ": changed while being edited; nothing written");
        }
        result = ReplaceFile(
            target, [&](const ChunkSink& sink) { sink(bytes); }, options);
    } catch (const UserError& e) {
        throw CommandFailure(e.what());
    }
    ctx.out << "Restored from " << ShownPath(from) << '\n' << kSavedMessage << '\n';
    if (!result.backup.empty()) {
        ctx.out << ShownPath(result.backup) << '\n';
    }
    return kExitOk;
}

} // namespace velmoria::cli
