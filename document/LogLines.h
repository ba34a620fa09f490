#pragma once
// The lines that tell of an edit, for the window's log and the tool's report
// alike, so both say the same for the same edit. Text from a save or from
// typing stands in parts of its own, for each front end to show its own way:
// the window escapes control characters and shows only the start of a long
// value, the tool prints the bytes as they are.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

struct LogPart {
    enum class Kind {
        Words,    // the program's own words, in UTF-8
        Name,     // a save's bytes shown whole: an entry's name, a level's title
        LongName, // a save name: bytes as long as a value may be, but a name
        Value,    // an entry's value, as typed or as stored
        Path,     // a file's path, in the file system's own bytes
    };
    Kind kind = Kind::Words;
    std::string text;
    // LongName and Value: the length it is stored with. A typed value is
    // shown as typed but stored trimmed, and where a front end shows only
    // the start of a long one it tells this length.
    std::size_t storedSize = 0;
};
using LogLine = std::vector<LogPart>;

// A front end shows at most this many characters of a Value or LongName
// part, then "… (N bytes)" with N its storedSize: one line stays one line.
// The same for both windows, so their logs read alike.
inline constexpr std::size_t kLogValueCharacters = 200;

// "Changed: NAME from: OLD to: TYPED", the typed text as typed; stored is
// the length of the value now stored.
LogLine ValueChangedLine(std::string_view name, std::string_view from, std::string_view typed,
                         std::size_t stored);
// "Not changed: NAME - WHY" for a typed value that cannot be stored.
LogLine ValueRefusedLine(std::string_view name, std::string_view why);
// "Level changed to: TITLE"; index must be a level's.
LogLine LevelChangedLine(int index);
// "File name changed to: NAME", NAME as stored. An empty name is written
// as the default name, and the line says so.
LogLine SaveNameChangedLine(std::string_view name);
// "File name not changed: WHY" for a typed name that cannot be stored.
LogLine SaveNameRefusedLine(std::string_view why);

// "The version it replaced is kept as PATH", after a save that kept a
// backup; the path ends the line, so a script can cut the words off.
inline constexpr std::string_view kBackupKeptMessage = "The version it replaced is kept as ";
LogLine BackupKeptLine(std::string_view path);

// The line as the tool prints it: every part's bytes as they are.
std::string LineBytes(const LogLine& line);

// LineBytes of ValueChangedLine, the stored value being the typed one trimmed.
std::string ChangeLine(std::string_view name, std::string_view from, std::string_view typed);

} // namespace velmoria
