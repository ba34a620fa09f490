#include "cli/CommandSupport.h"
#include "cli/TextEscapes.h"
#include "tasks/EntrySearch.h"

namespace velmoria::cli {

int RunGet(CommandContext& ctx) {
    SaveDocument doc;
    OpenOrFail(doc, ctx.args.operands[0]);
    const std::string& name = ctx.args.operands[1];
    const NodeId k = FindEntryByName(doc.Tree(), name);
    if (k == kNoNode) {
        throw CommandFailure("No entry named \"" + VisibleText(name) + "\"");
    }
    if (ctx.args.Has("--json")) {
        PrintJson(ctx.out, EntryJson(doc.Tree(), k));
    } else {
        // The value alone, as its bytes: a script reads it up to the line break.
        ctx.out << doc.Tree().Value(k) << '\n';
    }
    return kExitOk;
}

} // namespace velmoria::cli
