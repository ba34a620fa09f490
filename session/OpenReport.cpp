/*
 * Turns one open of a save into the lines a window logs. OpenAndReport calls EditingSession::Open
 * and passes its result straight to ReportOpen. ReportOpen then reads the dropped bytes and
 * whether the save is open from the session, so it must run after the open it describes.
 */
#include "session/OpenReport.h"

#include "document/SaveDocument.h"
#include "document/UserErrors.h"
#include "platform/File.h"

#include <string>

namespace velmoria {
namespace {

// The 0 is the stored size, which LineToShow reads only for values and long names.
LogPart Words(std::string text) {
    return {LogPart::Kind::Words, std::move(text), 0};
}

} // namespace

OpenReport ReportOpen(const EditingSession& session, const std::filesystem::path& path,
                      OpenResult result, OpenKind kind) {
    OpenReport report;
    // The path as given, which the player chose or typed: each window shows
    // its control characters as escapes.
    report.lines.push_back(
        {{Words(kind == OpenKind::ReadAgain ? "Read the file again: \"" : "Opened file \""),
          {LogPart::Kind::Path, platform::PathText(path), 0},
          Words("\"")}});
    // A refused file gets its reason as a bold line and nothing more, and opened stays false.
    if (result == OpenResult::Refused) {
        report.lines.push_back({{Words(std::string(kRefusedMessage))}, true});
        return report;
    }
    if (const std::optional<BytesAfterNul>& dropped = session.Document().DroppedAfterNul()) {
        report.lines.push_back(
            {{Words("The text ends at a NUL byte at byte " + std::to_string(dropped->offset) +
                    ": the " + std::to_string(dropped->count) +
                    " bytes from there on will not be kept")},
             true});
    }
    report.opened = session.IsOpen();
    return report;
}

OpenReport OpenAndReport(EditingSession& session, const std::filesystem::path& path,
                         OpenKind kind) {
    const OpenResult result = session.Open(path);
    return ReportOpen(session, path, result, kind);
}

} // namespace velmoria
