#pragma once
// The kept versions of the open save as both windows list them: each with
// when it was made, the save name and level inside it, its size and how
// many entries differ from the save as it is open now (edits included), so
// a player can tell which one to take back without a terminal.

#include "document/SaveBackups.h"
#include "session/EditorDialogs.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

class EditingSession;

struct BackupRow {
    BackupEntry entry;
    BackupSummary summary;
    // Entries added, removed, moved or changed between this version and the
    // open save; none when the version could not be read as a save.
    std::optional<std::size_t> differences;
    // Why it could not be compared, when it could not (UTF-8).
    std::string unreadable;
};

struct OpenSaveBackups {
    BackupPlace place;
    std::vector<BackupRow> rows; // newest made first, as ListBackups orders them
    // Why none could be listed (a backups folder this user must not use),
    // UTF-8; empty when the list is what is kept.
    std::string problem;
};

// The open save's backups, each read and compared with the open save.
OpenSaveBackups ListOpenSaveBackups(const EditingSession& session);

// The columns, and one row's texts in their order.
std::vector<std::string> BackupColumnHeaders();
std::vector<std::string> BackupRowTexts(const BackupRow& row);
// "none", "1 entry", "12 entries", or why it could not be compared.
std::string DifferencesText(const BackupRow& row);

// The dialog's question: its title names the open file as shown.
BackupListQuestion BackupListQuestionFor(const OpenSaveBackups& backups,
                                         std::string_view shownFileName);

} // namespace velmoria
