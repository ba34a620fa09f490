/*
 * Turns a find-box request into what the window does: the UTF-16 text is made Windows-1252 bytes
 * and the search from the entry shown is left to FindBoxMatcher.
 */
#include "session/FindRequest.h"

#include "document/Cp1252Utf8.h"

#include <optional>

namespace velmoria {

FindAnswer AnswerFind(const EntryTree& tree, NodeId shown, const FindRequest& request) {
    FindAnswer answer;
    // Typing with the box closed does nothing, while F3 or Enter with it closed still searches and
    // asks the box to open.
    if (!request.boxShown && !request.again) {
        answer.ignored = true;
        return answer;
    }
    answer.openBox = !request.boxShown;
    if (request.text.empty() || tree.Empty()) {
        return answer;
    }
    // The text as the save's bytes; a character with none cannot be in it.
    std::string bytes;
    bytes.reserve(request.text.size());
    for (const char16_t c : request.text) {
        const std::optional<unsigned char> b = Cp1252ByteOf(c);
        if (!b) {
            answer.notFound = true;
            return answer;
        }
        bytes += static_cast<char>(*b);
    }
    answer.found =
        FindBoxMatcher(bytes, request.values).FindFrom(tree, shown, request.direction, request.again);
    answer.notFound = answer.found == kNoNode;
    return answer;
}

} // namespace velmoria
