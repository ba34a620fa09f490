#pragma once
// What a player may type into a value or a save name. Every front end takes
// typed text through here, so they accept and refuse the same text, store
// the same bytes and give the same reason: the tool hands over bytes, the
// windows their boxes' UTF-16 text.

#include <optional>
#include <string>
#include <string_view>

namespace velmoria {

enum class TypedField { Value, SaveName };

struct TypedText {
    // The text as typed, in a save's bytes; empty when refused.
    std::optional<std::string> bytes;
    // Why it was refused (UTF-8), naming the first character that cannot go
    // in: "the character ... cannot be stored in a save".
    std::string refusal;
};

// Text typed into a box: each character must have a Windows-1252 byte, and
// no line break or NUL may stand anywhere in it (they would split or end the
// line in the file, even where trimming would take them off the ends).
// A value may not hold "|" either: readers take the last "|" of a line as
// the end of the entry's name. This is the rule for text that is bytes
// already (the command line).
TypedText TakeTypedText(TypedField field, std::string_view typed);

// The same rule for text typed into a window's box, as UTF-16: a surrogate
// pair is one character, a lone surrogate is refused like any character
// without a byte.
TypedText TakeTypedText(TypedField field, std::u16string_view typed);

// Whether the character may never stand in the field, whatever its byte.
bool RefusedInField(TypedField field, char32_t c);

// The refusal of the character c: shown itself beside its code point when
// it is visible (document/VisibleCharacter.h), else by number alone.
std::string RefusalText(TypedField field, char32_t c);

// "U+0100" style name of a code point, for messages.
std::string CodePointName(char32_t c);

} // namespace velmoria
