/*
 * Builds the backup dialog's data for the open save. ListOpenSaveBackups finds where the open
 * save's backups are kept and lists them; if that fails it returns only a problem text. Otherwise
 * it turns the open document into bytes and reads them back, so both sides of each comparison are
 * read the same way. For each backup it summarizes the header, reads the bytes when they may be a
 * save, and counts the differing entries with CompareSaves. The remaining functions turn rows into
 * cell texts and the question's title and note.
 */
#include "session/BackupList.h"

#include "document/LevelTable.h"
#include "document/SaveComparison.h"
#include "document/SaveDocument.h"
#include "document/UserErrors.h"
#include "platform/SystemError.h"
#include "session/EditingSession.h"
#include "session/ShownLine.h"

#include <string>
#include <utility>

namespace velmoria {
namespace {

// Only entry changes are counted; save-name, level and header-line differences are left out of
// "Entries differing".
bool IsEntryDifference(SaveDifference::Kind kind) {
    switch (kind) {
    case SaveDifference::Kind::Removed:
    case SaveDifference::Kind::Added:
    case SaveDifference::Kind::Moved:
    case SaveDifference::Kind::Changed:
        return true;
    case SaveDifference::Kind::SaveName:
    case SaveDifference::Kind::Level:
    case SaveDifference::Kind::HeaderLine:
        break;
    }
    return false;
}

// The backup's bytes when they are a save small enough to open; else why not.
std::optional<std::string> ReadBackup(const BackupPlace& place, const BackupRow& row,
                                      std::string& why) {
    // Size is checked before the header verdict, so a huge file is called too large even if its
    // header is refused too. Open and read failures of either exception type become why.
    try {
        const platform::File file = OpenBackup(place, row.entry);
        const std::uint64_t size = file.Size();
        // A size equal to kMaxSaveSize is already refused.
        if (size >= kMaxSaveSize) {
            why = "too large to be a save";
            return std::nullopt;
        }
        if (row.summary.verdict == HeaderVerdict::Refused) {
            why = "not a valid save";
            return std::nullopt;
        }
        return file.ReadAll();
    } catch (const UserError& e) {
        why = e.what();
    } catch (const platform::SystemError& e) {
        why = e.Text();
    }
    return std::nullopt;
}

} // namespace

OpenSaveBackups ListOpenSaveBackups(const EditingSession& session) {
    OpenSaveBackups list;
    const SaveDocument& open = session.Document();
    std::vector<BackupEntry> entries;
    try {
        // Only UserError is caught here; other exceptions leave this function.
        list.place = BackupPlaceOf(open.Origin(), BackupRoot());
        entries = ListBackups(list.place);
    } catch (const UserError& e) {
        list.problem = e.what();
        return list;
    }
    // The open save as it would be written now, read as the comparison reads
    // a file: the count is of what a restore would change.
    std::string shownBytes;
    // Compose hands its pieces over in order, and they are joined into one string.
    open.Compose([&](std::string_view piece) { shownBytes.append(piece); });
    SaveDocument shown;
    shown.OpenBytes(shownBytes, EntryAccess::Lines);
    for (BackupEntry& entry : entries) {
        BackupRow row;
        row.entry = std::move(entry);
        try {
            // A failed summary leaves the row's default summary. The row is still read and
            // compared below, and the file is opened a second time in ReadBackup.
            row.summary = SummarizeBackup(OpenBackup(list.place, row.entry));
        } catch (const UserError&) {
            // Listed all the same, with why it cannot be compared below.
        }
        // On failure ReadBackup writes the reason into row.unreadable and differences stays empty.
        const std::optional<std::string> bytes = ReadBackup(list.place, row, row.unreadable);
        if (bytes) {
            SaveDocument kept;
            if (kept.OpenBytes(*bytes, EntryAccess::Lines) == OpenResult::Refused) {
                row.unreadable = "not a valid save";
            } else {
                std::size_t count = 0;
                // The kept backup comes first and the open save second. The first callback's bool
                // is ignored; only entry differences add to count.
                CompareSaves(
                    kept, shown,
                    {[](bool) {},
                     [&](const SaveDifference& d) { count += IsEntryDifference(d.kind) ? 1 : 0; }});
                // Set even when zero, which DifferencesText shows as "none".
                row.differences = count;
            }
        }
        list.rows.push_back(std::move(row));
    }
    return list;
}

std::vector<std::string> BackupColumnHeaders() {
    return {"Made", "Save name", "Level", "Size", "Entries differing"};
}

std::string DifferencesText(const BackupRow& row) {
    // No count means either a reason is known or nothing was tried ("not compared").
    if (!row.differences) {
        return row.unreadable.empty() ? std::string("not compared")
                                      : VisibleControls(row.unreadable);
    }
    const std::size_t n = *row.differences;
    if (n == 0) {
        return "none";
    }
    // Example: 1 gives "1 entry", 12 gives "12 entries".
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

std::vector<std::string> BackupRowTexts(const BackupRow& row) {
    std::string level;
    // Save name and level are shown only for a Valid header; other rows get blank cells.
    if (row.summary.verdict == HeaderVerdict::Valid) {
        // A level code found in the table shows its title; an unknown code is shown as it stands.
        const int index = LevelIndexOfCode(row.summary.levelCode);
        level = ShownName(index >= 0 ? std::string(LevelTitles[static_cast<std::size_t>(index)])
                                     : row.summary.levelCode);
    }
    // The order must match BackupColumnHeaders: Made, Save name, Level, Size, Entries differing.
    return {row.entry.time,
            row.summary.verdict == HeaderVerdict::Valid ? ShownName(row.summary.saveName) : "",
            level, std::to_string(row.entry.size) + " bytes", DifferencesText(row)};
}

BackupListQuestion BackupListQuestionFor(const OpenSaveBackups& backups,
                                         std::string_view shownFileName) {
    BackupListQuestion question;
    question.title = "Backups of " + VisibleControls(shownFileName);
    // A listing that failed has no rows either, so the problem is checked first and its reason
    // shown instead of "no version".
    if (!backups.problem.empty()) {
        question.note = VisibleControls(backups.problem);
    } else if (backups.rows.empty()) {
        question.note = "No version of this save is kept yet: each save keeps the one it replaces.";
    } else {
        question.note = "Kept in " + PathToShow(platform::PathOfText(backups.place.root)) +
                        ". Restoring one keeps the current file as a backup first.";
    }
    question.headers = BackupColumnHeaders();
    for (const BackupRow& row : backups.rows) {
        question.rows.push_back(BackupRowTexts(row));
    }
    return question;
}

} // namespace velmoria
