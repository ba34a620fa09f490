/*
 * Each edit becomes a LogLine, a vector of parts tagged by kind and built through the three local
 * makers. LineBytes then joins the parts' text in order, and ChangeLine chains both for a typed
 * value. Only Value and LongName parts carry a nonzero storedSize.
 */
#include "document/LogLines.h"

#include "document/ByteText.h"
#include "document/LevelTable.h"
#include "document/SaveFile.h"

namespace velmoria {
namespace {

LogPart Words(std::string_view text) {
    return {LogPart::Kind::Words, std::string(text), 0};
}

LogPart Name(std::string_view bytes) {
    return {LogPart::Kind::Name, std::string(bytes), 0};
}

LogPart Value(std::string_view shown, std::size_t stored) {
    return {LogPart::Kind::Value, std::string(shown), stored};
}

} // namespace

LogLine ValueChangedLine(std::string_view name, std::string_view from, std::string_view typed,
                         std::size_t stored) {
    // The old value is shown as it was stored, so its stored length is simply its own size.
    return {Words("Changed: "),       Name(name),     Words(" from: "),
            Value(from, from.size()), Words(" to: "), Value(typed, stored)};
}

LogLine ValueRefusedLine(std::string_view name, std::string_view why) {
    return {Words("Not changed: "), Name(name), Words(" - "), Words(why)};
}

LogLine LevelChangedLine(int index) {
    // at() throws std::out_of_range for an index past the table, a negative one included, since
    // the cast turns it into a huge size.
    return {Words("Level changed to: "), Name(LevelTitles.at(static_cast<std::size_t>(index)))};
}

LogLine SaveNameChangedLine(std::string_view name) {
    if (name.empty()) {
        // What the file will hold, not a blank the player cannot see.
        return {Words("File name emptied: it is saved as "), Name(kDefaultSaveName)};
    }
    return {Words("File name changed to: "),
            {LogPart::Kind::LongName, std::string(name), name.size()}};
}

LogLine SaveNameRefusedLine(std::string_view why) {
    return {Words("File name not changed: "), Words(why)};
}

LogLine BackupKeptLine(std::string_view path) {
    return {Words(kBackupKeptMessage), {LogPart::Kind::Path, std::string(path), 0}};
}

std::string LineBytes(const LogLine& line) {
    // Summing first lets one reserve cover every append. Parts of 9, 4 and 7 bytes reserve 20.
    std::size_t size = 0;
    for (const LogPart& part : line) {
        size += part.text.size();
    }
    std::string bytes;
    bytes.reserve(size);
    for (const LogPart& part : line) {
        bytes += part.text;
    }
    return bytes;
}

std::string ChangeLine(std::string_view name, std::string_view from, std::string_view typed) {
    // The stored length is the trimmed one, while the line still shows typed exactly as typed.
    return LineBytes(ValueChangedLine(name, from, typed, Trim(typed).size()));
}

} // namespace velmoria
