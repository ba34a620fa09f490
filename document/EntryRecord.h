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
bool IsTableLine(std::string_view line);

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
// (npos when it has none), as a scan that cut the line found them.
LineShape ClassifyLine(std::string_view line, std::size_t firstBar, std::size_t lastBar);

EntryKind KindOf(bool isTable, bool isChild, bool hasValue);

// Appends the line written for an entry whose value was set: a table keeps
// its line as read (it carries no value, and for an odd marker such as
// "Tables|..." "Table|" + name would add one); an entry under a table or with
// a value is name, separator, value; a top-level entry left without a value
// is its name alone.
void AppendEditedLine(std::string& out, std::string_view rawLine, std::string_view name,
                      std::string_view value, bool isTable, bool isChild);

} // namespace velmoria
