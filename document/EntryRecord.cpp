#include "document/EntryRecord.h"

#include "document/ByteText.h"

#include <array>

namespace velmoria {
namespace {

// Prefixes whose lines never carry a value.
constexpr std::array<std::string_view, 5> kValuelessPrefixes = {"env", "movie", "vault", "concept",
                                                                "Table"};

bool IsValueless(std::string_view prefix) {
    for (std::string_view p : kValuelessPrefixes) {
        if (prefix == p) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IsTableLine(std::string_view line) {
    return HasPrefix(line, kTableMarker);
}

LineShape ClassifyLine(std::string_view line) {
    return ClassifyLine(line, line.find(kSeparator), line.rfind(kSeparator));
}

LineShape ClassifyLine(std::string_view line, std::size_t firstBar, std::size_t lastBar) {
    LineShape shape;
    shape.isTable = IsTableLine(line);
    shape.nameLength = line.size();

    if (firstBar == std::string_view::npos) {
        // No separator: no value. A bare "Table" names nothing after its marker.
        if (line == kTableMarker) {
            shape.nameOffset = line.size();
            shape.nameLength = 0;
        }
        return shape;
    }
    const std::string_view prefix = line.substr(0, firstBar);
    if (prefix == kTableMarker) {
        shape.nameOffset = firstBar + 1; // the table's name, which may hold "|"
        shape.nameLength = line.size() - shape.nameOffset;
        return shape;
    }
    if (shape.isTable || IsValueless(prefix)) {
        // A table line with an odd marker ("Tables|...") keeps its whole line.
        return shape;
    }
    if (lastBar + 1 < line.size()) {
        shape.hasValue = true;
        shape.nameLength = lastBar;
    }
    return shape;
}

EntryKind KindOf(bool isTable, bool isChild, bool hasValue) {
    if (isTable) {
        return EntryKind::Table;
    }
    if (isChild || hasValue) {
        return EntryKind::Valued;
    }
    return EntryKind::Plain;
}

void AppendEditedLine(std::string& out, std::string_view rawLine, std::string_view name,
                      std::string_view value, bool isTable, bool isChild) {
    if (isTable) {
        out += rawLine;
        return;
    }
    out += name;
    if (isChild || !value.empty()) {
        out += kSeparator;
        out += value;
    }
}

} // namespace velmoria
