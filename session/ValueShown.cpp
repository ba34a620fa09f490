#include "session/ValueShown.h"

#include "session/EditorTexts.h"

namespace velmoria {

ValueShown ValueShownFor(const EntryTree& tree, NodeId k) {
    const std::string_view value = tree.Value(k);
    if (value.empty()) {
        // The text is ASCII, so its UTF-8 is its Windows-1252 too.
        return {std::string(kNoValueText), false};
    }
    return {std::string(value), true};
}

} // namespace velmoria
