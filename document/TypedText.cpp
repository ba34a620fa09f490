#include "document/TypedText.h"

#include "document/Cp1252Utf8.h"
#include "document/VisibleCharacter.h"

#include <cstdio>
#include <optional>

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

std::string RefusalText(TypedField field, char32_t c) {
    const char* const where = c == U'|' && field == TypedField::Value ? "a value" : "a save";
    std::string text = "the character ";
    if (IsVisibleCharacter(c)) {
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
            return {std::nullopt, RefusalText(field, c)};
        }
    }
    return {std::string(typed), {}};
}

TypedText TakeTypedText(TypedField field, std::u16string_view typed) {
    std::string bytes;
    bytes.reserve(typed.size());
    const auto low = [&](std::size_t i) {
        return i < typed.size() && typed[i] >= 0xDC00 && typed[i] <= 0xDFFF;
    };
    for (std::size_t i = 0; i < typed.size(); ++i) {
        char32_t c = typed[i];
        if (c >= 0xD800 && c <= 0xDBFF && low(i + 1)) {
            c = 0x10000 + ((c - 0xD800) << 10) + (typed[i + 1] - 0xDC00);
            ++i;
        }
        // A lone surrogate has no byte either, so it is refused here too.
        const std::optional<unsigned char> b = Cp1252ByteOf(c);
        if (!b || RefusedInField(field, c)) {
            return {std::nullopt, RefusalText(field, c)};
        }
        bytes += static_cast<char>(*b);
    }
    return {std::move(bytes), {}};
}

} // namespace velmoria
