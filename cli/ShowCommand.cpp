#include "cli/CommandSupport.h"

namespace velmoria::cli {

int RunShow(CommandContext& ctx) {
    ExpectArgCount(ctx, 1);
    SaveDocument doc;
    OpenOrFail(doc, ctx.args[0]);
    std::ostream& out = ctx.out;
    out << "Save name: " << doc.SaveName() << '\n';
    out << "Level: " << DescribeLevel(doc.LevelCodeAsRead(), doc.LevelIndex()) << '\n';
    const EntryTree& tree = doc.Tree();
    for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
        if (tree.IsChild(k)) {
            out << "  ";
        }
        out << tree.Name(k);
        const std::string_view value = tree.Value(k);
        if (!value.empty()) {
            out << " = " << value;
        }
        out << '\n';
    }
    return kExitOk;
}

} // namespace velmoria::cli
