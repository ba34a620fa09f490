#pragma once
// The Windows API speaks UTF-16; the program's own words are UTF-8 and a
// save's texts its Windows-1252 bytes. These are the window's crossings.

#include <optional>
#include <string>
#include <string_view>

namespace velmoria::win32 {

// UTF-8 as UTF-16; a byte that starts no well-formed character is U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 as UTF-8; a lone surrogate is U+FFFD.
std::string Narrow(std::wstring_view text);

// A save's bytes as text, each byte its Windows-1252 character
// (document/Cp1252Utf8.h), and typed text back; nullopt when some
// character has no byte.
std::wstring FromCp1252(std::string_view bytes);
std::optional<std::string> ToCp1252(std::wstring_view text);

} // namespace velmoria::win32
