#pragma once
// Helpers on 8-bit text. Saves are Windows-1252 bytes; nothing here converts
// between character sets, it only compares and trims bytes.

#include <string>
#include <string_view>

namespace velmoria {

// Removes every byte from 0 to 32 at both ends; all other bytes stay.
std::string_view Trim(std::string_view text);

// Index of the first CR, LF or NUL, the bytes that end a line or the text;
// npos when there is none.
inline std::size_t FindLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3));
}

// Only A to Z change, to a to z.
std::string LowerAscii(std::string_view text);

// Case maps of the Windows-1252 code page (letters with accents included).
unsigned char UpperCp1252(unsigned char c);
unsigned char LowerCp1252(unsigned char c);

// Whole-text equality with letter case ignored under the Windows-1252 maps.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// True when text starts with prefix byte for byte; a shorter text never does.
inline bool HasPrefix(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

} // namespace velmoria
