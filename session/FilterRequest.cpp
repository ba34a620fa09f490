#include "session/FilterRequest.h"

#include "document/Cp1252Utf8.h"

#include <algorithm>
#include <optional>

namespace velmoria {

bool FilterBytes(std::u16string_view text, std::string& bytes) {
    bytes.clear();
    bytes.reserve(text.size());
    for (const char16_t c : text) {
        const std::optional<unsigned char> b = Cp1252ByteOf(c);
        if (!b) {
            return false;
        }
        bytes += static_cast<char>(*b);
    }
    return true;
}

std::string FilterCountText(std::size_t matches, std::size_t entries) {
    return std::to_string(matches) + " of " + std::to_string(entries) +
           (entries == 1 ? " entry" : " entries");
}

FilterAnswer TreeFilter::Apply(const EntryTree& tree, std::u16string_view text, NodeId selected) {
    if (selected != kNoNode && selected < tree.Count()) {
        kept_ = selected;
    }
    if (kept_ >= tree.Count()) {
        kept_ = kNoNode;
    }
    FilterAnswer answer;
    if (text.empty()) {
        answer.select = kept_;
        return answer;
    }
    answer.whole = false;
    std::string bytes;
    if (FilterBytes(text, bytes)) {
        // Names and values both: the tree shows both side by side.
        answer.shown = FilterEntries(tree, bytes, true);
    }
    if (answer.shown.matches.size() + answer.shown.tables.size() <= kExpandTablesAtMost) {
        // Only where a table has a child to show: a matching table alone
        // stays closed.
        answer.expandTables = !answer.shown.tables.empty() ||
                              std::any_of(answer.shown.matches.begin(), answer.shown.matches.end(),
                                          [&](NodeId k) { return tree.IsChild(k); });
    }
    answer.count = FilterCountText(answer.shown.matches.size(), tree.Count());
    if (kept_ != kNoNode && answer.shown.Shows(kept_)) {
        answer.select = kept_;
    }
    return answer;
}

} // namespace velmoria
