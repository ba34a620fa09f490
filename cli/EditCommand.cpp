#include "cli/CommandSupport.h"
#include "cli/SaveEdits.h"

namespace velmoria::cli {

int RunEdit(CommandContext& ctx) {
    if (ctx.args.empty()) {
        throw UsageError("missing FILE");
    }
    std::string file;
    std::string output;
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
            if (!output.empty()) {
                throw UsageError("-o given twice");
            }
            output = a[++i];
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

    // An edit reaches its entries by name; no tree is built for it.
    SaveDocument doc;
    OpenOrFail(doc, file, EntryAccess::Lines);
    const std::vector<std::string> log = ApplyEdits(doc, edits);
    if (doc.LevelIndex() < 0) {
        throw CommandFailure(std::string(kNoLevelMessage));
    }
    const std::string& target = output.empty() ? file : output;
    try {
        doc.Save(PathFromArg(target));
    } catch (const FileError& e) {
        throw CommandFailure(e.what());
    }
    for (const std::string& line : log) {
        ctx.out << line << '\n';
    }
    ctx.out << kSavedMessage << '\n';
    return kExitOk;
}

} // namespace velmoria::cli
