#pragma once
// How the tool prints bytes that a terminal or a script could misread.
// Saves are Windows-1252 bytes and file names are whatever bytes the file
// system holds; neither is guaranteed to be UTF-8.

#include <string>
#include <string_view>

namespace velmoria::cli {

// For messages: valid UTF-8 stays, a backslash becomes \\, a control
// character becomes \t, \n, \r or \xHH and a byte that is not part of valid
// UTF-8 becomes \xHH. The result is printable and names the bytes exactly.
std::string VisibleText(std::string_view bytes);

// A file's name for messages: VisibleText, except that on Windows, where a
// backslash separates folders and is never part of a name, it stays as it is.
std::string VisiblePath(std::string_view bytes);

// For show's plain listing: the bytes as they are, unless they could be read
// back as something else (a control character, " = ", a leading quote, or
// for a name a blank at either end); then in double quotes with \\, \", \t,
// \n, \r and \xHH escapes.
std::string ListedText(std::string_view bytes, bool isName);

// A save's bytes, or a text argument's, put into a message, which is
// UTF-8: on Windows, where arguments are typed as characters and each
// became its Windows-1252 byte, each byte as that character again; elsewhere
// the bytes as they are, as they were given.
std::string SaveTextInMessage(std::string_view bytes);

// Always in double quotes, with the escapes of ListedText.
std::string QuotedText(std::string_view bytes);

// Length of the valid UTF-8 sequence at the start of text, 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text);

} // namespace velmoria::cli
