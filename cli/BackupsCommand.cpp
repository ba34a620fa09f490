// Listing the kept versions of a save, and writing one back.

#include "cli/CommandSupport.h"
#include "cli/EditLock.h"
#include "cli/RunningGameCheck.h"
#include "cli/TextEscapes.h"
#include "document/LogLines.h"
#include "document/SaveBackups.h"

#include <optional>

namespace velmoria::cli {
namespace {

// Turns a core UserError about locating the file or its backup folder into a CommandFailure, so it
// is reported with kExitFailed and without the usage.
BackupPlace PlaceOf(const std::string& file) {
    try {
        const FileLocation where = LocateOutput(PathFromArg(file));
        return BackupPlaceOf(where, BackupRoot());
    } catch (const UserError& e) {
        throw CommandFailure(e.what());
    }
}

// A BackupFolderError is reported with the save's shown path in front, so the message says whose
// backups were refused.
std::vector<BackupEntry> BackupsOf(const std::string& file, const BackupPlace& place) {
    try {
        return ListBackups(place);
    } catch (const BackupFolderError& e) {
        throw CommandFailure(ShownPath(file) + ": its backups are not used. " + e.what());
    }
}

// The bytes of a backup if it is a valid save; else why not. Its size and
// header are looked at first, so a huge file that is no save is never read.
std::optional<ByteBuffer> ReadValid(const platform::File& file, const std::string& path,
                                    std::string& why) {
    std::uint64_t size = 0;
    try {
        size = file.Size();
    } catch (const platform::SystemError& e) {
        why = e.Text();
        return std::nullopt;
    }
    if (size >= kMaxSaveSize) {
        why = "it is " + std::to_string(size) + " bytes, and a save is less than 4 GB";
        return std::nullopt;
    }
    // Only the header is summarized here; a file it refuses is turned down before its whole body
    // is read into memory.
    if (SummarizeBackup(file).verdict == HeaderVerdict::Refused) {
        why = std::string(kRefusedMessage);
        return std::nullopt;
    }
    // A header that passes can still belong to a file the full parse refuses, so the bytes are
    // opened once in a throwaway document before they are trusted.
    ByteBuffer bytes = ReadOpenBytes(file, path);
    SaveDocument check;
    if (check.OpenBytes(bytes) == OpenResult::Refused) {
        why = std::string(kRefusedMessage);
        return std::nullopt;
    }
    return bytes;
}

// The backup named on the command line, its size checked before a byte is read.
ByteBuffer ReadGiven(const std::string& from) {
    // Standard input has no size to check in advance: all of it is read, then opened once to
    // refuse a non-save before anything is written.
    if (from == "-") {
        ByteBuffer bytes = ReadInputBytes(from);
        SaveDocument check;
        if (check.OpenBytes(bytes) == OpenResult::Refused) {
            throw CommandFailure(ShownPath(from) + ": " + std::string(kRefusedMessage) +
                                 "; nothing written");
        }
        return bytes;
    }
    platform::File file;
    try {
        // The open itself refuses a file that is not regular or is over kMaxSaveSize, so
        // ReadValid's size check is a second guard on the open handle.
        file = OpenRegularForReading(PathFromArg(from), kMaxSaveSize, nullptr);
    } catch (const FileError& e) {
        throw CommandFailure(e.what());
    }
    std::string why;
    std::optional<ByteBuffer> bytes = ReadValid(file, from, why);
    if (!bytes) {
        throw CommandFailure(ShownPath(from) + ": " + why + "; nothing written");
    }
    return std::move(*bytes);
}

} // namespace

int RunBackups(CommandContext& ctx) {
    const bool json = ctx.args.Has("--json");
    const std::string& file = ctx.args.operands[0];
    // Refused as a usage error: exit status kExitUsage, and the command's usage is shown.
    if (file == "-") {
        throw UsageError("backups are kept of files; standard input has none");
    }
    const BackupPlace place = PlaceOf(file);
    const std::vector<BackupEntry> backups = BackupsOf(file, place);
    // With --json an empty list still prints an empty array and nothing goes to standard error.
    if (backups.empty() && !json) {
        // Said apart from the list, which a script reads: empty is no failure.
        ctx.err << "No backups of " << ShownPath(file) << '\n';
    }
    std::optional<JsonWriter> list;
    if (json) {
        list.emplace(ctx.out);
        list->BeginArray();
    }
    for (const BackupEntry& b : backups) {
        BackupSummary summary;
        // A backup that cannot be opened or summarized keeps a default-constructed summary, so its
        // row is still printed with the time, size and path from the listing.
        try {
            summary = SummarizeBackup(OpenBackup(place, b));
        } catch (const UserError&) {
            // Listed all the same; restore passes it over.
        }
        if (json) {
            list->BeginObject();
            list->Key("levelCode");
            list->Bytes(summary.levelCode);
            list->Key("path");
            list->Bytes(b.path);
            list->Key("saveName");
            list->Bytes(summary.saveName);
            list->Key("size");
            list->Integer(static_cast<std::int64_t>(b.size));
            list->Key("time");
            list->Text(b.time);
            list->EndObject();
        } else {
            ctx.out << b.time << '\t' << b.size << '\t' << VisibleText(summary.saveName) << '\t'
                    << VisibleText(summary.levelCode) << '\t' << ShownPath(b.path) << '\n';
        }
    }
    if (json) {
        list->EndArray();
        list->Finish();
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
    ByteBuffer bytes;
    // Two operands name the backup to write back; with one, the listing is searched.
    if (ctx.args.operands.size() == 2) {
        from = ctx.args.operands[1];
        bytes = ReadGiven(from);
    } else {
        const BackupPlace place = PlaceOf(file);
        const std::vector<BackupEntry> all = BackupsOf(file, place);
        if (all.empty()) {
            throw CommandFailure(ShownPath(file) + ": no backup of it is kept");
        }
        // The newest made that is a valid save; the others are named, not hidden.
        for (const BackupEntry& b : all) {
            std::string why;
            std::optional<ByteBuffer> valid;
            try {
                const platform::File backup = OpenBackup(place, b);
                valid = ReadValid(backup, b.path, why);
            } catch (const UserError& e) {
                why = e.what();
            }
            if (valid) {
                from = b.path;
                bytes = std::move(*valid);
                break;
            }
            ctx.err << "Passed over " << ShownPath(b.path) << ": " << why << '\n';
        }
        // from is set only when a valid backup was taken, so an empty from here means every listed
        // backup was passed over.
        if (from.empty()) {
            throw CommandFailure(ShownPath(file) +
                                 ": no backup of it is a valid save; nothing written");
        }
    }
    // The lock is taken only after the replacement bytes are in hand, and held until the write
    // ends.
    const EditLock lock(file);
    ReplaceOptions options;
    // The file being overwritten is itself kept as a backup; result.backup names it, or is empty
    // when none was kept.
    options.keepBackup = true;
    ReplaceResult result;
    try {
        const FileLocation target = LocateOutput(PathFromArg(file));
        // The file's identity must match the one the lock recorded; otherwise another program
        // replaced it after it was locked, and nothing is written.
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
        ctx.out << kBackupKeptMessage << ShownPath(result.backup) << '\n';
    }
    return kExitOk;
}

} // namespace velmoria::cli
