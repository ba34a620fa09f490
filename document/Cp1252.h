#pragma once
// Saves are Windows-1252 bytes and the window shows QStrings. The table is
// fixed (not the system's code page) so every byte shows as one character
// and comes back as the same byte: the five bytes the code page leaves
// undefined show as the control characters of the same number (the rule
// of document/Cp1252Utf8.h, which the tool's JSON follows too).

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

// "U+0100" style name of a code point, for messages.
QString CodePointName(char32_t c);

} // namespace velmoria
