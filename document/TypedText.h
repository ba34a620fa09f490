#pragma once
// What a player may type into a value or a save name. Both front ends take
// typed text through here, so they accept and refuse the same text and
// store the same bytes.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace velmoria {

enum class TypedField { Value, SaveName };

struct TypedText {
    // The text as typed, in a save's bytes; empty when refused.
    std::optional<std::string> bytes;
    // Why it was refused, naming the first character that cannot go in:
    // "the character ... cannot be stored in a save".
    QString refusal;
};

// Text typed into a box: each character must have a Windows-1252 byte, and
// no line break or NUL may stand anywhere in it (they would split or end the
// line in the file, even where trimming would take them off the ends).
// A value may not hold "|" either: readers take the last "|" of a line as
// the end of the entry's name.
TypedText TakeTypedText(TypedField field, const QString& typed);
// The same rule for text that is bytes already (the command line).
TypedText TakeTypedText(TypedField field, std::string_view typed);

} // namespace velmoria
