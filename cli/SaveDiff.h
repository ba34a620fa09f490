#pragma once
// The differences between two saves as diff reports them, in text or JSON.

#include "document/SaveDocument.h"

#include <ostream>

namespace velmoria::cli {

// How much of the entries is parsed. Region: only the stretch where the two
// saves' bytes differ, widened to whole tables (what lies before and after
// it is the same in both and pairs up unchanged); the report is the one
// Whole gives, which parses every entry of both saves.
enum class DiffScope { Region, Whole };

// Writes the differences between a and b, both opened for
// EntryAccess::Lines, to out; true when there are any.
bool WriteSaveDiff(const SaveDocument& a, const SaveDocument& b, bool json, std::ostream& out,
                   DiffScope scope = DiffScope::Region);

} // namespace velmoria::cli
