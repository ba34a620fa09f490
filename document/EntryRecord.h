#pragma once
// What one entry line of a save means: its name, its value, whether it opens
// a table, and the icon it shows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmoria {

// One entry as the rest of the program sees it. The strings view the tree's
// storage and stay valid until the tree is rebuilt or the entry's value is set.
struct TMyRec {
    std::string_view Name;
    std::string_view RawLine;
    std::string_view Value;
    std::int32_t LineIndex = 0;
    bool IsTable = false;
    bool IsChild = false;
};

// The tree's icon index for an entry.
enum class EntryKind : int { Table = 0, Valued = 1, Plain = 2 };

inline constexpr std::string_view kTableMarker = "Table";
inline constexpr char kSeparator = '|';

// True when the line's first five bytes are "Table".
inline bool IsTableLine(std::string_view line) {
    return line.size() >= kTableMarker.size() &&
           line.substr(0, kTableMarker.size()) == kTableMarker;
}

// Prefixes (the text before the first separator) whose lines never carry a value.
inline constexpr std::string_view kValuelessPrefixes[] = {"env", "movie", "vault", "concept",
                                                          "Table"};

inline bool IsValuelessPrefix(std::string_view prefix) {
    for (const std::string_view p : kValuelessPrefixes) {
        if (prefix == p) {
            return true;
        }
    }
    return false;
}

// How a line splits, independent of where it stands in the tree. The name is
// line.substr(nameOffset, nameLength); a value, when there is one, is the
// text after the name and one separator.
struct LineShape {
    bool isTable = false;
    bool hasValue = false;
    std::size_t nameOffset = 0;
    std::size_t nameLength = 0;
};

// Tests only; the scans that cut lines pass the separators they found.
LineShape ClassifyLine(std::string_view line);
// The same for a line whose first and last separators are already known
// (npos when it has none), as a scan that cut the line found them. Inline:
// the scans that open or list a save call it once for each of millions of lines.
inline LineShape ClassifyLine(std::string_view line, std::size_t firstBar, std::size_t lastBar) {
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
    if (shape.isTable || IsValuelessPrefix(prefix)) {
        // A table line with an odd marker ("Tables|...") keeps its whole line.
        return shape;
    }
    if (lastBar + 1 < line.size()) {
        shape.hasValue = true;
        shape.nameLength = lastBar;
    }
    return shape;
}

inline EntryKind KindOf(bool isTable, bool isChild, bool hasValue) {
    if (isTable) {
        return EntryKind::Table;
    }
    return isChild || hasValue ? EntryKind::Valued : EntryKind::Plain;
}

// Appends the line written for an entry whose value was set: a table keeps
// its line as read (it carries no value, and for an odd marker such as
// "Tables|..." "Table|" + name would add one); an entry under a table or with
// a value is name, separator, value; a top-level entry left without a value
// is its name alone.
void AppendEditedLine(std::string& out, std::string_view rawLine, std::string_view name,
                      std::string_view value, bool isTable, bool isChild);

} // namespace velmoria
