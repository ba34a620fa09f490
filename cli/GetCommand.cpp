#include "cli/CommandSupport.h"
#include "tasks/EntrySearch.h"

namespace velmoria::cli {

int RunGet(CommandContext& ctx) {
    ExpectArgCount(ctx, 2);
    SaveDocument doc;
    OpenOrFail(doc, ctx.args[0]);
    const std::string& name = ctx.args[1];
    const NodeId k = FindEntryByName(doc.Tree(), name);
    if (k == kNoNode) {
        throw CommandFailure("No entry named \"" + name + "\"");
    }
    ctx.out << doc.Tree().Value(k) << '\n';
    return kExitOk;
}

} // namespace velmoria::cli
