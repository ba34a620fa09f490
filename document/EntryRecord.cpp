/*
 * Classifies a line by finding its own separators, and writes the line for an edited entry.
 */
#include "document/EntryRecord.h"

namespace velmoria {

LineShape ClassifyLine(std::string_view line) {
    return ClassifyLine(line, line.find(kSeparator), line.rfind(kSeparator));
}

void AppendEditedLine(std::string& out, std::string_view rawLine, std::string_view name,
                      std::string_view value, bool isTable, bool isChild) {
    if (isTable) {
        out += rawLine;
        return;
    }
    out += name;
    // A child keeps its separator even with an empty value ("x|"); a top-level entry then writes
    // "x".
    if (isChild || !value.empty()) {
        out += kSeparator;
        out += value;
    }
}

} // namespace velmoria
