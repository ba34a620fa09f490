#pragma once
// Opening a save, as both windows tell it: "Opened file ..." (or, when the
// file is read again after another program changed it, "Read the file
// again: ..."), then why it was refused, or that the bytes after a NUL will
// not be kept. A window clears or keeps its log and shows these lines.

#include "session/EditingSession.h"

#include <filesystem>
#include <vector>

namespace velmoria {

enum class OpenResult;

// Whether the file is opened as the player asked, or read again because it
// changed on disk.
enum class OpenKind { Chosen, ReadAgain };

struct OpenReport {
    // The save is open and its boxes can be filled.
    bool opened = false;
    std::vector<SessionLine> lines;
};

// The lines of an open that returned result for path; the session holds
// what it read.
OpenReport ReportOpen(const EditingSession& session, const std::filesystem::path& path,
                      OpenResult result, OpenKind kind);

// Opens path into the session and reports it. Throws as
// EditingSession::Open does; nothing is then to tell but the error.
OpenReport OpenAndReport(EditingSession& session, const std::filesystem::path& path, OpenKind kind);

} // namespace velmoria
