#include "cli/CommandSupport.h"
#include "cli/EditLock.h"
#include "cli/SaveEdits.h"

namespace velmoria::cli {

int RunEdit(CommandContext& ctx) {
    if (ctx.args.empty()) {
        throw UsageError("missing FILE");
    }
    std::string file;
    std::string output;
    bool outputGiven = false;
    bool backup = true;
    std::vector<SaveEdit> edits;
    const std::vector<std::string>& a = ctx.args;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto operand = [&](std::size_t n) {
            if (i + n >= a.size()) {
                throw UsageError(a[i] + " needs " + (n == 1 ? "a value" : "NAME and VALUE"));
            }
        };
        if (a[i] == "--set") {
            operand(2);
            edits.push_back({SaveEdit::Kind::Value, a[i + 1], a[i + 2]});
            i += 2;
        } else if (a[i] == "--level") {
            operand(1);
            edits.push_back({SaveEdit::Kind::Level, {}, a[++i]});
        } else if (a[i] == "--name") {
            operand(1);
            edits.push_back({SaveEdit::Kind::SaveName, {}, a[++i]});
        } else if (a[i] == "-o" || a[i] == "--output") {
            operand(1);
            if (outputGiven) {
                throw UsageError("-o given twice");
            }
            outputGiven = true;
            output = a[++i];
            CheckOutputName(output);
        } else if (a[i] == "--no-backup") {
            backup = false;
        } else if (a[i].size() > 1 && a[i][0] == '-') {
            throw UsageError("unknown option \"" + a[i] + "\"");
        } else if (file.empty()) {
            file = a[i];
        } else {
            throw UsageError("unexpected argument \"" + a[i] + "\"");
        }
    }
    if (file.empty()) {
        throw UsageError("missing FILE");
    }

    // Reading, editing and replacing are one step against other runs.
    const EditLock lock(file);
    SaveDocument doc;
    OpenOrFail(doc, file);
    const std::string changed = file + ": changed while being edited; nothing written";
    if (doc.Origin().id != lock.Locked()) {
        throw CommandFailure(changed);
    }
    const std::vector<std::string> log = ApplyEdits(doc, edits);
    if (doc.LevelIndex() < 0) {
        throw CommandFailure(std::string(kNoLevelMessage));
    }
    ReplaceOptions options;
    options.keepBackup = backup;
    if (!outputGiven) {
        // A writer that takes no lock may still have changed it.
        options.unchanged = [&doc](int fd) { return doc.SameAsLastKnown(fd); };
    }
    std::string kept;
    try {
        kept = doc.Save(PathFromArg(outputGiven ? output : file), options);
    } catch (const ChangedUnderneathError&) {
        throw CommandFailure(changed);
    } catch (const UserError& e) {
        throw CommandFailure(e.what());
    }
    for (const std::string& line : log) {
        ctx.out << line << '\n';
    }
    ctx.out << kSavedMessage << '\n';
    if (!kept.empty()) {
        ctx.out << kept << '\n';
    }
    return kExitOk;
}

} // namespace velmoria::cli
