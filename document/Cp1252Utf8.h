#pragma once
// The one rule by which a save's bytes become Unicode text and come back:
// each byte is its Windows-1252 character, and the five bytes that code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) are the C1 control
// characters of the same number. Every byte has exactly one character and
// every such character one byte, so text handed to a script (JSON, for one)
// turns back into exactly the bytes of the save, whatever they were; no
// byte string is guessed to be UTF-8. Only the C++ library is used here.

#include <optional>
#include <string>
#include <string_view>

namespace velmoria {

// The character of a byte under the rule.
char32_t Cp1252CodePoint(unsigned char byte);

// The byte of a character, nullopt for a character the rule gives no byte.
std::optional<unsigned char> Cp1252ByteOf(char32_t c);

// The bytes as UTF-8 text, one character per byte.
std::string Cp1252ToUtf8(std::string_view bytes);
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);

// The UTF-8 of one character, appended to out.
void AppendUtf8(std::string& out, char32_t c);

// The bytes back from UTF-8 text; nullopt when the text is not valid UTF-8
// or holds a character that no byte stands for.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

} // namespace velmoria
