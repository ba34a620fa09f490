#include "document/TypedText.h"

#include "document/Cp1252Utf8.h"

#include <cstdio>

namespace velmoria {
std::string CodePointName(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// The bytes that would split or end the line that holds the text, and in a
// value the "|" that would move the end of the entry's name. Each is ASCII,
// so it is the same character before and after conversion.
bool RefusedInField(TypedField field, char32_t c) {
    return c == '\r' || c == '\n' || c == '\0' || (field == TypedField::Value && c == '|');
}

std::string RefusalText(TypedField field, char32_t c, bool printable) {
    const char* const where = c == U'|' && field == TypedField::Value ? "a value" : "a save";
    std::string text = "the character ";
    if (c > 32 && printable) {
        text += '"';
        AppendUtf8(text, c);
        text += "\" (" + CodePointName(c) + ")";
    } else {
        text += CodePointName(c);
    }
    return text + " cannot be stored in " + where;
}

TypedText TakeTypedText(TypedField field, std::string_view typed) {
    for (const char b : typed) {
        const auto c = static_cast<unsigned char>(b);
        if (RefusedInField(field, c)) {
            // Only ASCII is refused here, and of it only the printable "|"
            // is shown itself.
            return {std::nullopt, RefusalText(field, c, c > 32)};
        }
    }
    return {std::string(typed), {}};
}

} // namespace velmoria
