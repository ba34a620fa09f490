#pragma once
// Scripted edits of an open save, applied the way the editor window applies
// the same edits, so both write the same bytes.

#include "document/SaveDocument.h"

#include <string>
#include <vector>

namespace velmoria::cli {

struct SaveEdit {
    enum class Kind { Value, Level, SaveName };
    Kind kind = Kind::Value;
    std::string name;  // entry name, for Value
    std::string value; // the typed value, the level code, or the save name
};

// Applies the edits in order and returns the log lines they produce.
// Throws CommandFailure (nothing applied is written) when an entry is missing
// or has no value, a level code is unknown, or a typed value or name is
// refused by TakeTypedText.
std::vector<std::string> ApplyEdits(SaveDocument& doc, const std::vector<SaveEdit>& edits);

} // namespace velmoria::cli
