#pragma once
// How text from saves, typing and the file system is shown in the log, so
// that one entry is always one line and a long value never floods it.

#include "document/LogLines.h"
#include "window/ActivityLog.h"

#include <QList>
#include <QString>
#include <cstddef>
#include <string_view>

namespace velmoria {

// Control characters (and the Unicode line and paragraph separators) as
// visible escapes: \n, \r, \t, \0, otherwise \xHH or \uHHHH.
QString VisibleControls(QStringView text);

// A value's Windows-1252 bytes as a log line shows them: its first
// kLogValueCharacters characters with controls escaped, followed by
// "… (N bytes)" when it is longer, N being the length it is stored with
// (a typed value is shown as typed, and stored trimmed).
QString LogValue(std::string_view bytes, std::size_t storedSize);
inline QString LogValue(std::string_view bytes) {
    return LogValue(bytes, bytes.size());
}

// A line of the core's as the log shows it: names and titles with controls
// escaped, values and save names as LogValue shows them; only a value may
// be a link, when it is a web address by itself.
QList<LogPiece> ShownLine(const LogLine& line);

} // namespace velmoria
