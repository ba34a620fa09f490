#pragma once
// The session's shown lines (session/ShownLine.h) in the Qt window's
// strings: one entry is always one line and a long value never floods the
// log, by the rule both windows share.

#include "document/LogLines.h"
#include "session/ShownLine.h"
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

// A shown line's pieces for the log; only a piece the session found to be
// a web address by itself may become a link.
QList<LogPiece> LogPieces(const ShownLine& line);

} // namespace velmoria
