#pragma once
// The differences between two saves as diff reports them, in text or JSON;
// the core finds them (document/SaveComparison.h).

#include "document/SaveComparison.h"

#include <ostream>

namespace velmoria::cli {

using DiffScope = ComparisonScope;

// Writes the differences between a and b, both opened for
// EntryAccess::Lines, to out; true when there are any.
bool WriteSaveDiff(const SaveDocument& a, const SaveDocument& b, bool json, std::ostream& out,
                   DiffScope scope = DiffScope::Region);

} // namespace velmoria::cli
