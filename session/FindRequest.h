#pragma once
// What the find box asks and what the window does with the answer, said once
// for both windows: its text as the save's bytes, "Values too", the
// direction, and whether it is asked again (F3, Enter: past the entry shown)
// or by typing (a match at the entry shown counts).

#include "document/EntryTree.h"
#include "tasks/FindBoxMatcher.h"

#include <string>
#include <string_view>

namespace velmoria {

// The note the find box shows when nothing matches.
inline constexpr std::string_view kNotFoundNote = "Not found";

struct FindRequest {
    std::u16string_view text; // the box's text as typed
    bool values = false;      // "Values too": a value's text matches as well
    FindDirection direction = FindDirection::Forward;
    bool again = false;    // past the entry shown; else a match at it counts
    bool boxShown = false; // the find box is open
};

struct FindAnswer {
    // Asked with the box closed by typing: nothing to do.
    bool ignored = false;
    // Asked again with the box closed: it opens first.
    bool openBox = false;
    // The box shows kNotFoundNote; else no note.
    bool notFound = false;
    // The entry to select and show, kNoNode for none.
    NodeId found = kNoNode;
};

// The search starts at shown, the entry the tree shows (kNoNode for none),
// and goes round past either end. Empty text or an empty save finds nothing
// and says nothing; text with a character no save can hold finds nothing.
FindAnswer AnswerFind(const EntryTree& tree, NodeId shown, const FindRequest& request);

} // namespace velmoria
