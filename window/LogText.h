#pragma once
// How text from saves, typing and the file system is shown in the log, so
// that one entry is always one line and a long value never floods it.

#include <QString>
#include <string_view>

namespace velmoria {

// At most this many characters of a value are shown in a log line.
inline constexpr qsizetype kLogValueCharacters = 200;

// Control characters (and the Unicode line and paragraph separators) as
// visible escapes: \n, \r, \t, \0, otherwise \xHH or \uHHHH.
QString VisibleControls(QStringView text);

// A value's Windows-1252 bytes as a log line shows them: its first
// kLogValueCharacters characters with controls escaped, followed by
// "… (N bytes)" when it is longer.
QString LogValue(std::string_view bytes);

} // namespace velmoria
