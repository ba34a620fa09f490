#pragma once
// What the tree's second column shows beside an entry's name, decided here
// once so both windows show the same text for the same row and only draw it.
// A row is asked for when it is painted, never ahead: nothing is kept per
// entry, so a save of millions of entries opens and scrolls as without it.

#include "document/EntryTree.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velmoria {

// The headers of the tree's two columns.
inline constexpr std::string_view kNameColumnHeader = "Name";
inline constexpr std::string_view kValueColumnHeader = "Value";
// The name column's width at 96 dots an inch: a little under half the
// window's design width, so a short name and a value's start both show.
inline constexpr int kNameColumnDesignWidth = 200;

// At most this many characters of a value are shown (each byte one), then
// kValueColumnEllipsis: wider than any screen shows of the column, and little
// enough that a painted row never turns a megabyte into text.
inline constexpr std::size_t kValueColumnCharacters = 100;
inline constexpr std::u16string_view kValueColumnEllipsis = u"\u2026";

// A value's bytes as the column shows them: each byte its Windows-1252
// character (document/Cp1252Utf8.h), control characters as the log shows
// them (\n, \r, \t, \0, otherwise \xHH), and only the start of a long value,
// followed by the ellipsis.
std::u16string ValueColumnText(std::string_view value);
// The column of node k: empty for a table (whatever value it was given) and
// for an entry without a value.
std::u16string ValueColumnText(const EntryTree& tree, NodeId k);
// The same as UTF-8, for the tool and for tests.
std::string ValueColumnUtf8(const EntryTree& tree, NodeId k);

} // namespace velmoria
