#pragma once
// Unsaved changes before the save shown goes (the window closes, another
// file is opened or dropped): what the player left in the boxes counts as
// made; then, only while something is unsaved, "Save changes to ... before
// ...?" is asked. Save goes on only once the file is written (a failed save
// keeps the window and the changes), Discard goes on, Cancel stays.

#include "session/SaveFlow.h"

#include <string_view>

namespace velmoria {

class EditorDialogs;

struct UnsavedReport {
    // True to go on: nothing was unsaved, the changes were saved, or the
    // player let them go.
    bool goOn = false;
    // The boxes' commits, a save's lines and its error, as SaveWithBoxes
    // tells them.
    SaveReport save;
};

// shownFileName: the open file's name as the window shows it; before: what
// is about to happen (kBeforeClosing, kBeforeOpeningAnother).
UnsavedReport SettleUnsavedChanges(EditingSession& session, EditorDialogs& dialogs,
                                   const BoxEdits& edits, std::string_view shownFileName,
                                   std::string_view before);

} // namespace velmoria
