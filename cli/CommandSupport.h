#pragma once
// Helpers shared by the commands: reading and writing saves named on the
// command line, and describing entries.

#include "cli/Command.h"
#include "cli/JsonWriter.h"
#include "cli/ScanReading.h"
#include "document/SaveDocument.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velmoria::cli {

// Paths from the command line reach the file system as the bytes given;
// "-" is standard input. A file error or a refused file becomes a
// CommandFailure with failStatus.
void OpenOrFail(SaveDocument& doc, const std::string& path, int failStatus = kExitFailed,
                EntryAccess access = EntryAccess::Tree);

// An open for EntryAccess::Found of check's, show's and get's kind: the
// file mapped or read through a buffer, as reading says (standard input is
// always read). Fails as OpenOrFail does, and with kCutWhileReadMessage when
// the file read ends before the size it had when opened.
void OpenForScan(SaveDocument& doc, const std::string& path, ScanReading reading);

// What is said of a save another program cut short while it was read, read
// through a buffer or mapped: what was printed is not that file.
inline constexpr std::string_view kCutWhileReadMessage =
    "a save was cut short by another program while it was being read; what was printed is not "
    "that file";

// Every byte of the file (or of standard input for "-").
ByteBuffer ReadInputBytes(const std::string& path, int failStatus = kExitFailed);
// The same for a file already open, named path in messages.
ByteBuffer ReadOpenBytes(const platform::File& file, const std::string& path,
                         int failStatus = kExitFailed);

// The same bytes handed to piece in pieces of kInputPieceSize: a named file
// mapped when reading asks for it (and it can be), where the system holds
// its bytes, else read through one buffer used again for each, so a job
// that looks at each byte once need not hold a save of millions of entries
// in fresh memory.
inline constexpr std::size_t kInputPieceSize = std::size_t{1} << 18;
void ReadInputPieces(const std::string& path, const std::function<void(std::string_view)>& piece,
                     ScanReading reading, int failStatus = kExitFailed);

// Writes the save to path ("-" is standard output, through out). Returns the
// path of the backup kept of the replaced file, empty when none was.
std::string WriteSaveTo(SaveDocument& doc, const std::string& path, std::ostream& out,
                        const ReplaceOptions& options = {});

// The path as messages show it.
std::string ShownPath(const std::string& path);

// A path from the command line: its bytes as given, never decoded (on
// Windows the UTF-16 name the entry carried as WTF-8, cli/WideText.h).
std::filesystem::path PathFromArg(const std::string& arg);

// A text argument (a NAME or VALUE, --name, --level; what names it in a
// message) as the bytes a save holds. On Windows what was typed are
// characters, and each becomes its byte by the rule the tool's JSON uses
// (document/Cp1252Utf8.h), as the game's own window turns a typed letter
// into its Windows-1252 byte; a character with no byte is a usage error
// that names it. Elsewhere the arguments already are bytes, taken as given.
std::string TextFromArg(const std::string& arg, std::string_view what);

// "code (title)", or "code (unknown)" when the code is not in the table.
std::string DescribeLevel(std::string_view codeAsRead, int index);

// One entry as show --json and get --json give it: table (null at the top
// level), name, value, kind and the line of the file it stands on (from 1).
void WriteEntryJson(JsonWriter& json, const std::string_view* table, std::string_view name,
                    std::string_view value, EntryKind kind, std::size_t line, bool compact);
// The same for an entry found by doc.FindEntries.
void WriteEntryJson(JsonWriter& json, const SaveDocument& doc, NodeId k);
// show --json up to its entries: the object opened, the save name, the level
// and the header lines written, and the "entries" array opened.
void WriteShowJsonHead(JsonWriter& json, const SaveDocument& doc);
// The file's line number of entry k, counted from 1 (seven header lines come first).
inline std::size_t FileLineOf(NodeId k) {
    return static_cast<std::size_t>(k) + kHeaderLineCount + 1;
}

} // namespace velmoria::cli
