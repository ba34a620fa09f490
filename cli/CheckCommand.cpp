#include "cli/CommandSupport.h"

namespace velmoria::cli {

int RunCheck(CommandContext& ctx) {
    ExpectArgCount(ctx, 1);
    SaveDocument doc;
    OpenOrFail(doc, ctx.args[0], EntryAccess::Lines);
    ctx.out << ctx.args[0] << ": a valid saved game, " << doc.EntryCount() << " entries\n";
    return kExitOk;
}

} // namespace velmoria::cli
