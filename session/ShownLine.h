#pragma once
// A log line as both windows show it: one entry, name or path is always one
// line of the log (control characters shown as escapes), a long value shows
// only its start, and only a value that is a web address by itself may be a
// link. Said once here in UTF-8, with the UTF-16 form the windows' controls
// take, so the two logs read alike to the character.

#include "document/LogLines.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

struct SessionLine;

// A piece of a shown line. link: the piece is a web address by itself
// (document/LogLink.h), so the log may make it a link.
struct ShownPiece {
    std::string text; // UTF-8
    bool link = false;
    std::u16string Utf16() const;
};

struct ShownLine {
    std::vector<ShownPiece> pieces;
    bool bold = false;
    // The pieces joined: the line's text as the log holds it.
    std::string Text() const;
};

// Control characters (C0, DEL, C1, and the Unicode line and paragraph
// separators) as visible escapes: \n, \r, \t, \0, otherwise \xHH or \uHHHH.
// Bytes that are no well-formed UTF-8 are each U+FFFD.
std::string VisibleControls(std::string_view utf8);

// A value's Windows-1252 bytes as a log line shows them: its first
// kLogValueCharacters characters with controls escaped, followed by
// "… (N bytes)" when it is longer, N being storedSize (a typed value is
// shown as typed, and stored trimmed).
std::string ShownValue(std::string_view bytes, std::size_t storedSize);

// A save's bytes (a name, a title) shown whole, controls escaped.
std::string ShownName(std::string_view bytes);

// A path as the log and the boxes' questions show it, controls escaped.
std::string PathToShow(const std::filesystem::path& path);

// The core's line as the log shows it: names and titles shown whole,
// values and save names as ShownValue shows them, paths escaped as
// PathToShow escapes them.
ShownLine LineToShow(const LogLine& line, bool bold = false);
ShownLine LineToShow(const SessionLine& line);

// UTF-8 as UTF-16; bytes that start no well-formed character are each
// U+FFFD.
std::u16string Utf16(std::string_view utf8);

} // namespace velmoria
