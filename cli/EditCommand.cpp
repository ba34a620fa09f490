#include "cli/CommandSupport.h"
#include "cli/SaveEdits.h"

namespace velmoria::cli {

int RunEdit(CommandContext& ctx) {
    const std::string& file = ctx.args.operands[0];
    const std::string* output = ctx.args.Value("--output");
    std::vector<SaveEdit> edits;
    for (const GivenOption& o : ctx.args.options) {
        if (o.name == "--set") {
            edits.push_back({SaveEdit::Kind::Value, o.values[0], o.values[1]});
        } else if (o.name == "--level") {
            edits.push_back({SaveEdit::Kind::Level, {}, o.values[0]});
        } else if (o.name == "--name") {
            edits.push_back({SaveEdit::Kind::SaveName, {}, o.values[0]});
        }
    }

    if (file == "-" && output == nullptr) {
        throw UsageError("a save read from standard input needs -o");
    }
    SaveDocument doc;
    OpenOrFail(doc, file);
    // Writing would silently lose what follows the NUL.
    if (const std::optional<BytesAfterNul>& dropped = doc.DroppedAfterNul();
        dropped && !ctx.args.Has("--drop-after-nul")) {
        throw CommandFailure(
            ShownPath(file) + ": the text ends at a NUL byte at byte " +
            std::to_string(dropped->offset) + "; the " + std::to_string(dropped->count) +
            " bytes from there on would not be kept (--drop-after-nul drops them)");
    }
    const std::string nameBefore = doc.SaveName();
    const std::vector<std::string> log = ApplyEdits(doc, edits);
    // Dropping the bytes after a NUL is itself a change to the file.
    const bool dropsBytes = doc.DroppedAfterNul().has_value();
    if (output == nullptr && log.empty() && doc.SaveName() == nameBefore && !dropsBytes) {
        ctx.out << "No changes; file left as it was.\n";
        return kExitOk;
    }
    const std::string& target = output == nullptr ? file : *output;
    WriteSaveTo(doc, target, ctx.out);
    // The save itself may be what standard output carries.
    std::ostream& report = target == "-" ? ctx.err : ctx.out;
    for (const std::string& line : log) {
        report << line << '\n';
    }
    report << kSavedMessage << '\n';
    return kExitOk;
}

} // namespace velmoria::cli
