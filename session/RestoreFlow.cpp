/*
 * Restores a kept version of the open save. RunBackupsDialog lists the versions, asks for one and
 * passes its row to RestoreBackup. RestoreBackup reads and checks the bytes, settles unsaved
 * changes, then hands the bytes to EditingSession::Restore. A failure while reading the version,
 * or a UserError from the restore, comes back as report.error text.
 */
#include "session/RestoreFlow.h"

#include "document/SaveDocument.h"
#include "document/UserErrors.h"
#include "platform/SystemError.h"
#include "session/EditingSession.h"
#include "session/EditorDialogs.h"
#include "session/ShownLine.h"
#include "session/UnsavedQuestion.h"

#include <utility>

namespace velmoria {
namespace {

// The version's bytes, read now through the checked folders; an error text
// when they are no save a restore may write.
std::optional<std::string> VersionBytes(const OpenSaveBackups& backups, const BackupRow& row,
                                        std::string& error) {
    const std::string shown = PathToShow(platform::PathOfText(row.entry.path));
    try {
        const platform::File file = OpenBackup(backups.place, row.entry);
        // The size is checked before ReadAll, so a file of kMaxSaveSize bytes or more is never
        // read into memory.
        if (file.Size() >= kMaxSaveSize) {
            error =
                FileErrorText("read", shown, "It is too large to be a save; nothing was written");
            return std::nullopt;
        }
        std::string bytes = file.ReadAll();
        SaveDocument check;
        // A throwaway document parses the bytes only to see that they are not refused; the
        // session's own document is not touched.
        if (check.OpenBytes(bytes, EntryAccess::Lines) == OpenResult::Refused) {
            error = shown + ": " + std::string(kRefusedMessage) + "; nothing was written";
            return std::nullopt;
        }
        return bytes;
    } catch (const UserError& e) {
        error = e.what();
    } catch (const platform::SystemError& e) {
        error = FileErrorText("read", shown, e.Text());
    }
    return std::nullopt;
}

} // namespace

RestoreReport RestoreBackup(EditingSession& session, EditorDialogs& dialogs, const BoxEdits& edits,
                            std::string_view shownFileName, const OpenSaveBackups& backups,
                            std::size_t row) {
    RestoreReport report;
    // A row past the list gives an empty report: nothing is asked and nothing is written.
    if (row >= backups.rows.size()) {
        return report;
    }
    const BackupRow& chosen = backups.rows[row];
    std::string error;
    const std::optional<std::string> bytes = VersionBytes(backups, chosen, error);
    if (!bytes) {
        report.error = std::move(error);
        return report;
    }
    UnsavedReport unsaved =
        SettleUnsavedChanges(session, dialogs, edits, shownFileName, kBeforeRestoring);
    report.unsaved = std::move(unsaved.save);
    // The player cancelled: the unsaved report goes back and restored stays false.
    if (!unsaved.goOn) {
        return report;
    }
    try {
        SaveResult written = session.Restore(dialogs, *bytes, chosen.entry.path);
        report.restored = written.written;
        report.lines = std::move(written.lines);
    } catch (const UserError& e) {
        report.error = e.what();
    }
    return report;
}

RestoreReport RunBackupsDialog(EditingSession& session, EditorDialogs& dialogs,
                               const BoxEdits& edits, std::string_view shownFileName) {
    const OpenSaveBackups backups = ListOpenSaveBackups(session);
    const BackupChoice choice = dialogs.ChooseBackup(BackupListQuestionFor(backups, shownFileName));
    // Close, or any action but Restore, gives an empty report.
    if (choice.action != BackupChoice::Action::Restore) {
        return {};
    }
    return RestoreBackup(session, dialogs, edits, shownFileName, backups, choice.row);
}

} // namespace velmoria
