#pragma once
// Saves are Windows-1252 bytes and the window shows QStrings. The table is
// fixed (not the system's code page) so every byte shows as one character
// and comes back as the same byte: the five bytes the code page leaves
// undefined show as the control characters of the same number (the rule
// of document/Cp1252Utf8.h, which the tool's JSON follows too).

#include "document/TypedText.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace velmoria {

QString FromCp1252(std::string_view bytes);
QChar Cp1252ToChar(unsigned char byte);

// The bytes of text, or nullopt when a character has no byte; then
// *offending (when given) is the first such character's code point.
std::optional<std::string> ToCp1252(const QString& text, char32_t* offending = nullptr);

// What was typed into a box, handed to the core's rule for typed text
// (document/TypedText.h) as the UTF-16 it is: the same bytes taken and the
// same refusals as the Windows window and the tool.
TypedText TakeTypedText(TypedField field, const QString& typed);

// A core text (UTF-8) as the window shows it.
inline QString FromUtf8Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace velmoria
