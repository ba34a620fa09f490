#pragma once
// The backups list as the Windows window shows it: a modal dialog made from
// a template in memory, the question's title and note above a report-style
// list of the kept versions, Restore (pressable only with a version chosen)
// and Close. Escape, the close box and Close all choose nothing.

#include "session/EditorDialogs.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <functional>

namespace velmoria::win32 {

// The dialog's controls; Close is the dialog manager's IDCANCEL.
inline constexpr int kBackupsNoteId = 200;
inline constexpr int kBackupsListId = 201;
inline constexpr int kBackupsRestoreId = 202;

// Shows the dialog modal to owner and returns what the player did there.
// shown, when given, runs once inside the dialog's own loop as soon as it
// shows, with the dialog's window: the way its tests drive the real dialog.
BackupChoice ShowBackupsDialog(HWND owner, const BackupListQuestion& question,
                               const std::function<void(HWND dialog)>& shown = {});

} // namespace velmoria::win32
