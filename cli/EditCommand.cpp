#include "cli/CommandSupport.h"
#include "cli/EditLock.h"
#include "cli/FdOutput.h"
#include "cli/RunningGameCheck.h"
#include "cli/SaveEdits.h"
#include "document/LogLines.h"

#include <optional>

namespace velmoria::cli {

int RunEdit(CommandContext& ctx) {
    const std::string& file = ctx.args.operands[0];
    const std::string* output = ctx.args.Value("--output");
    std::vector<SaveEdit> edits;
    for (const GivenOption& o : ctx.args.options) {
        if (o.name == "--set") {
            edits.push_back({SaveEdit::Kind::Value, TextFromArg(o.values[0], "--set NAME"),
                             TextFromArg(o.values[1], "--set VALUE")});
        } else if (o.name == "--level") {
            edits.push_back({SaveEdit::Kind::Level, {}, TextFromArg(o.values[0], "--level")});
        } else if (o.name == "--name") {
            edits.push_back({SaveEdit::Kind::SaveName, {}, TextFromArg(o.values[0], "--name")});
        }
    }

    if (file == "-" && output == nullptr) {
        throw UsageError("a save read from standard input needs -o");
    }
    // The file written is the one the game would write over.
    RefuseWhileGameRuns(ctx, output == nullptr ? file : *output);
    // Reading, editing and replacing are one step against other runs; a save
    // read from standard input has no file to lock.
    std::optional<EditLock> lock;
    if (file != "-") {
        lock.emplace(file);
    }
    const bool dropAfterNul = ctx.args.Has("--drop-after-nul");
    SaveDocument doc;
    // Without --drop-after-nul a text ended by a NUL is refused below, so
    // the open reads no further than the NUL: a huge file of zeros is
    // refused after its first bytes, by the same check as any other.
    if (!dropAfterNul) {
        doc.StopAtNulOnOpen();
    }
    // An edit reaches its entries by name; no tree is built for it.
    OpenOrFail(doc, file, kExitFailed, EntryAccess::Lines);
    const std::string changed = ShownPath(file) + ": changed while being edited; nothing written";
    if (lock && doc.Origin().exists && doc.Origin().id != lock->Locked()) {
        throw CommandFailure(changed);
    }
    // Writing would silently lose what follows the NUL.
    if (const std::optional<BytesAfterNul>& dropped = doc.DroppedAfterNul();
        dropped && !dropAfterNul) {
        throw CommandFailure(
            ShownPath(file) + ": the text ends at a NUL byte at byte " +
            std::to_string(dropped->offset) + "; the " + std::to_string(dropped->count) +
            " bytes from there on would not be kept (--drop-after-nul drops them)");
    }
    // Every change an edit makes has its line.
    const std::vector<std::string> log = ApplyEdits(doc, edits);
    // Dropping the bytes after a NUL is itself a change to the file.
    const bool dropsBytes = doc.DroppedAfterNul().has_value();
    if (output == nullptr && log.empty() && !dropsBytes) {
        ctx.out << "No changes; file left as it was.\n";
        return kExitOk;
    }
    const std::string& target = output == nullptr ? file : *output;
    ReplaceOptions options;
    options.keepBackup = !ctx.args.Has("--no-backup");
    // A writer that takes no lock may still have changed it.
    options.refuseChangedOnDisk = output == nullptr;
    std::string kept;
    try {
        kept = WriteSaveTo(doc, target, ctx.out, options);
    } catch (const ChangedUnderneathError&) {
        throw CommandFailure(changed);
    }
    // The save itself may be what standard output carries.
    std::ostream& report = target == "-" ? ctx.err : ctx.out;
    for (const std::string& line : log) {
        report << line << '\n';
    }
    report << kSavedMessage << '\n';
    if (!kept.empty()) {
        report << kBackupKeptMessage << Utf8Piece{ShownPath(kept)} << '\n';
    }
    return kExitOk;
}

} // namespace velmoria::cli
