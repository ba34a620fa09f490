#pragma once
// Windows hands a program its arguments as UTF-16, which may hold a lone
// surrogate (a file name is any sequence of 16-bit units). The tool's words
// are bytes: each argument is carried as WTF-8, UTF-8 that also spells a
// lone surrogate, so that a path made back from it is the very name given.

#include <string>
#include <string_view>

namespace velmoria::cli {

// UTF-16 as WTF-8: pairs as one four-byte character, a lone surrogate as
// its own three bytes. Never fails.
std::string Wtf8FromUtf16(std::u16string_view text);

// The UTF-16 that Wtf8FromUtf16 made the bytes from. A byte that starts no
// well-formed character (never one of Wtf8FromUtf16's) is U+FFFD.
std::u16string Utf16FromWtf8(std::string_view bytes);

} // namespace velmoria::cli
