#pragma once
// A file's time as the tool's listings show it, in UTC, for any time a file
// system holds. std::chrono's calendar stops at the year 32767 and its
// clocks at 2262 (64-bit nanoseconds), so the day is reckoned here on whole
// seconds.

#include "platform/File.h"

#include <string>

namespace velmoria::cli {

// "2026-01-31 12:00:00 UTC", as backups shows its times; with iso, as JSON
// does: "2026-01-31T12:00:00Z". A year outside 0 to 9999 is written as
// ISO 8601's expanded years write it, signed: "+10000-01-01", "-0001-12-31".
std::string TimeText(platform::FileTime time, bool iso);

} // namespace velmoria::cli
