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
    FilteredEntries shown;
    if (FilterBytes(text, bytes)) {
        // Names and values both: the tree shows both side by side.
        shown = FilterEntries(tree, bytes, true);
    }
    answer.matches = shown.matches.size();
    const bool kept = kept_ != kNoNode && shown.Shows(kept_);
    // The matches' own vector takes the few tables in, merged from the
    // back: no second vector of millions of rows on every keystroke.
    answer.rows = std::move(shown.matches);
    const std::size_t m = answer.rows.size();
    const std::size_t t = shown.tables.size();
    answer.rows.resize(m + t);
    for (std::size_t i = m, j = t, out = m + t; j > 0;) {
        if (i > 0 && answer.rows[i - 1] > shown.tables[j - 1]) {
            answer.rows[--out] = answer.rows[--i];
        } else {
            answer.rows[--out] = shown.tables[--j];
        }
    }
    if (answer.rows.size() <= kExpandTablesAtMost) {
        // Only where a table has a child to show: a matching table alone
        // stays closed.
        answer.expandTables = std::any_of(answer.rows.begin(), answer.rows.end(),
                                          [&](NodeId k) { return tree.IsChild(k); });
    }
    answer.count = FilterCountText(answer.matches, tree.Count());
    if (kept) {
        answer.select = kept_;
    }
    return answer;
}

} // namespace velmoria
