#pragma once
// Inside EntryLines: the walk over the lines that both the line index and
// the name search take, and what a read in pieces keeps between pieces.
// Only EntryLines' own files include it.

#include "document/EntryLines.h"
#include "document/EntryRecord.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

struct EntryLines::Keeping {
    std::vector<std::string> names;
    std::vector<std::string_view> views;
    std::unique_ptr<NameSet> set;
    Walk walk;
    std::string table; // the name of the last table line
    // One name looked for: its bytes are searched for, and only the lines
    // they stand in are looked at.
    bool single = false;
    std::string_view only;
};

inline LineShape EntryLines::Step(Walk& walk, std::string_view line, std::size_t firstBar,
                                  std::size_t lastBar, bool& isChild) {
    const LineShape shape = ClassifyLine(line, firstBar, lastBar);
    isChild = walk.inTable && !shape.isTable;
    walk.inTable = walk.inTable || shape.isTable;
    ++walk.index;
    return shape;
}

} // namespace velmoria
