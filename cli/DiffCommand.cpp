#include "cli/CommandSupport.h"

#include <map>
#include <utility>

namespace velmoria::cli {
namespace {

// Entries are matched by the table they lie in and their name; repeated
// names within one table are matched in order of appearance.
using EntryKey = std::pair<std::string_view, std::string_view>;

EntryKey KeyOf(const EntryTree& tree, NodeId k) {
    const NodeId parent = tree.Parent(k);
    return {parent == kNoNode ? std::string_view() : tree.Name(parent), tree.Name(k)};
}

std::string Where(const EntryKey& key) {
    std::string text;
    if (!key.first.empty()) {
        text += key.first;
        text += " / ";
    }
    text += key.second;
    return text;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

int RunDiff(CommandContext& ctx) {
    ExpectArgCount(ctx, 2);
    SaveDocument a;
    SaveDocument b;
    OpenOrFail(a, ctx.args[0]);
    OpenOrFail(b, ctx.args[1]);
    std::ostream& out = ctx.out;
    bool differ = false;
    auto report = [&](const std::string& line) {
        out << line << '\n';
        differ = true;
    };

    if (a.SaveName() != b.SaveName()) {
        report("save name: " + Quoted(a.SaveName()) + " -> " + Quoted(b.SaveName()));
    }
    if (a.LevelCodeAsRead() != b.LevelCodeAsRead()) {
        report("level: " + DescribeLevel(a.LevelCodeAsRead(), a.LevelIndex()) + " -> " +
               DescribeLevel(b.LevelCodeAsRead(), b.LevelIndex()));
    }
    for (std::size_t i = 0; i < a.HeaderLines().size(); ++i) {
        if (a.HeaderLines()[i] != b.HeaderLines()[i]) {
            // Header lines are numbered as lines of the file's text, from 1.
            report("header line " + std::to_string(i + 3) + ": " + Quoted(a.HeaderLines()[i]) +
                   " -> " + Quoted(b.HeaderLines()[i]));
        }
    }

    const EntryTree& ta = a.Tree();
    const EntryTree& tb = b.Tree();
    std::map<EntryKey, std::vector<NodeId>> inB;
    for (NodeId k = tb.First(); k != kNoNode; k = tb.Next(k)) {
        inB[KeyOf(tb, k)].push_back(k);
    }
    std::map<EntryKey, std::size_t> seen;
    std::vector<bool> matched(tb.Count(), false);
    for (NodeId k = ta.First(); k != kNoNode; k = ta.Next(k)) {
        const EntryKey key = KeyOf(ta, k);
        const std::size_t nth = seen[key]++;
        auto found = inB.find(key);
        if (found == inB.end() || nth >= found->second.size()) {
            report("removed: " + Where(key) +
                   (ta.Value(k).empty() ? "" : " = " + std::string(ta.Value(k))));
            continue;
        }
        const NodeId other = found->second[nth];
        matched[other] = true;
        if (ta.Value(k) != tb.Value(other)) {
            report("changed: " + Where(key) + ": " + Quoted(ta.Value(k)) + " -> " +
                   Quoted(tb.Value(other)));
        }
    }
    for (NodeId k = tb.First(); k != kNoNode; k = tb.Next(k)) {
        if (!matched[k]) {
            const EntryKey key = KeyOf(tb, k);
            report("added: " + Where(key) +
                   (tb.Value(k).empty() ? "" : " = " + std::string(tb.Value(k))));
        }
    }
    return differ ? kExitFailed : kExitOk;
}

} // namespace velmoria::cli
