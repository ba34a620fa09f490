#include "cli/CommandSupport.h"

namespace velmoria::cli {

int RunGet(CommandContext& ctx) {
    ExpectArgCount(ctx, 2);
    SaveDocument doc;
    OpenOrFail(doc, ctx.args[0], EntryAccess::Lines);
    const std::string& name = ctx.args[1];
    const NodeId k = doc.FindEntries({name}).front();
    if (k == kNoNode) {
        throw CommandFailure("No entry named \"" + name + "\"");
    }
    ctx.out << doc.EntryValue(k) << '\n';
    return kExitOk;
}

} // namespace velmoria::cli
