#pragma once
// Windows hands a program its arguments as UTF-16, which may hold a lone
// surrogate (a file name is any sequence of 16-bit units). The tool's words
// are bytes: each argument is carried as WTF-8, UTF-8 that also spells a
// lone surrogate, so that a path made back from it is the very name given.

#include <optional>
#include <string>
#include <string_view>

namespace velmoria::cli {

// UTF-16 as WTF-8: pairs as one four-byte character, a lone surrogate as
// its own three bytes. Never fails.
std::string Wtf8FromUtf16(std::u16string_view text);

// The UTF-16 that Wtf8FromUtf16 made the bytes from. A byte that starts no
// well-formed character (never one of Wtf8FromUtf16's) is U+FFFD.
std::u16string Utf16FromWtf8(std::string_view bytes);

// A text argument typed as characters (the WTF-8 the entry carries) as the
// bytes of a save, by the rule of document/Cp1252Utf8.h: each Windows-1252
// character its byte, and U+0081, U+008D, U+008F, U+0090 and U+009D the
// five bytes the code page leaves unassigned.
struct TypedBytes {
    std::string bytes;
    std::optional<char32_t> refused; // the first character with no byte; bytes is then empty
};
TypedBytes Cp1252FromTyped(std::string_view wtf8);

// What the tool writes, as a console is to show it: a save's bytes (show's
// and get's plain output) each as its Windows-1252 character, or UTF-8 text
// (JSON, the tool's own words, paths: WTF-8) as its characters.
enum class OutputForm { SaveBytes, Utf8 };
std::u16string ConsoleText(std::string_view bytes, OutputForm form);

// The length of bytes less a UTF-8 sequence cut short at its end, which
// the next piece written completes.
std::size_t WholeUtf8Prefix(std::string_view bytes);

} // namespace velmoria::cli
