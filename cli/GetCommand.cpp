#include "cli/CommandSupport.h"
#include "cli/TextEscapes.h"

namespace velmoria::cli {

// One entry is looked up: the file is searched up to that entry,
// and nothing else of it is kept.
int RunGet(CommandContext& ctx) {
    const std::string name = TextFromArg(ctx.args.operands[1], "NAME");
    SaveDocument doc;
    doc.FindOnOpen({name});
    OpenForScan(doc, ctx.args.operands[0], ChosenScanReading());
    const NodeId k = doc.FindEntries({name}).front();
    if (k == kNoNode) {
        throw CommandFailure("No entry named \"" + VisibleText(SaveTextInMessage(name)) + "\"");
    }
    if (ctx.args.Has("--json")) {
        JsonWriter json(ctx.out);
        WriteEntryJson(json, doc, k);
        json.Finish();
    } else {
        // The value alone, as its bytes: a script reads it up to the line break.
        ctx.out << doc.EntryValue(k) << '\n';
    }
    return kExitOk;
}

} // namespace velmoria::cli
