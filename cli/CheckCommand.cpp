#include "cli/CommandSupport.h"

namespace velmoria::cli {

int RunCheck(CommandContext& ctx) {
    ExpectArgCount(ctx, 1);
    SaveDocument doc;
    OpenOrFail(doc, ctx.args[0]);
    ctx.out << ctx.args[0] << ": a valid saved game, " << doc.Tree().Count() << " entries\n";
    if (const std::optional<BytesAfterNul>& dropped = doc.DroppedAfterNul()) {
        ctx.out << ctx.args[0] << ": the text ends at a NUL byte at byte " << dropped->offset
                << "; the " << dropped->count << " bytes from there on are not part of it\n";
    }
    return kExitOk;
}

} // namespace velmoria::cli
