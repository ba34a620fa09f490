#pragma once
// The backups dialog as both windows run it: the open save's kept versions
// listed, and a chosen one written back through the same safe save as Save.
// In order: the version's bytes read and checked to be a save (before any
// question, so a save the player asks for, which prunes, cannot take it
// away), the unsaved-changes question, then EditingSession::Restore: the
// running-game question, the lock, a change on disk asked about, the current
// file kept as a backup. The window then shows the lines and, when restored,
// the save anew from the session.

#include "session/BackupList.h"
#include "session/SaveFlow.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

class EditorDialogs;

// What the unsaved-changes question says comes next.
inline constexpr std::string_view kBeforeRestoring = "restoring a backup";

struct RestoreReport {
    // The boxes' commits and, when the player chose Save, that save's lines
    // and error, as SettleUnsavedChanges tells them.
    SaveReport unsaved;
    // The file now holds the version's bytes and the session shows them.
    bool restored = false;
    std::vector<SessionLine> lines;
    // Why the version was not written, for the error box after the lines.
    std::optional<std::string> error;
};

// Writes backups.rows[row] back over the open file, as above.
RestoreReport RestoreBackup(EditingSession& session, EditorDialogs& dialogs, const BoxEdits& edits,
                            std::string_view shownFileName, const OpenSaveBackups& backups,
                            std::size_t row);

// The whole dialog: the list asked through dialogs.ChooseBackup, and a
// restore when the player chose one. Nothing happens on Close.
RestoreReport RunBackupsDialog(EditingSession& session, EditorDialogs& dialogs,
                               const BoxEdits& edits, std::string_view shownFileName);

} // namespace velmoria
