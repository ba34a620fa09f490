#pragma once
// Everything an editor window asks of the desktop: the Open dialog, the
// questions of the save flow and of unsaved changes, the error and message
// boxes and the web browser. One interface in standard types (paths, UTF-8
// texts) that each window implements in its toolkit's words and that the
// session asks its questions through; tests answer it from a recorder, so
// none of them waits on a modal box.

#include "session/EditorTexts.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

// The name of the Open dialog's one filter. It lists every file: saves often
// have no extension, nor a dot in their names.
inline constexpr std::string_view kSaveFilesFilterName = "Velmoria Saved Games";

// What the Open dialog is asked with.
struct OpenFileQuestion {
    // The folder it starts in; empty for the dialog's own choice.
    std::filesystem::path folder;
    // The game's folders found, offered in its side bar: Wine, Proton and
    // the launchers hide them deep in their prefixes.
    std::vector<std::filesystem::path> places;
    // The filter's name, over every file.
    std::string filterName = std::string(kSaveFilesFilterName);
};

// The open save's kept versions as the backups dialog lists them
// (session/BackupList.h words them): every text in UTF-8, each row's in the
// order of headers, the newest made first.
struct BackupListQuestion {
    std::string title;
    // Above the list: where the versions are kept, or why none are listed.
    std::string note;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// What the player did in the backups dialog. Closing it in any way is
// Close; Restore names the row chosen. (Showing a version's changes from
// the open save is an action this list is meant to offer too, beside Restore.)
struct BackupChoice {
    enum class Action { Close, Restore };
    Action action = Action::Close;
    std::size_t row = 0;
};

class EditorDialogs {
public:
    virtual ~EditorDialogs() = default;
    // The chosen file, or an empty path when the player cancels.
    virtual std::filesystem::path OpenFileName(const OpenFileQuestion& question) = 0;
    // "Save changes to file?" (kConfirmSaveQuestion), left only by an
    // answer: false only when the player answers No.
    virtual bool ConfirmSave() = 0;
    // Unsaved changes before closing or opening another file: Save, Discard
    // or Cancel; every way of leaving the box without an answer cancels.
    virtual SaveChangesAnswer AskSaveChanges(const std::string& question) = 0;
    // Yes/No questions with No the default and Escape's answer: true only
    // for Yes. The save's text ends at a NUL: save anyway, losing the bytes
    // after it?
    virtual bool ConfirmLosingBytes(const std::string& question) = 0;
    // The file changed on disk since it was opened: overwrite it? (A
    // warning.)
    virtual bool ConfirmOverwrite(const std::string& question) = 0;
    // The game the save belongs to runs, or may: save anyway? (A warning.)
    virtual bool ConfirmWhileGameRuns(const std::string& question) = 0;
    // The error box: error icon, one OK button.
    virtual void ShowError(const std::string& title, const std::string& text) = 0;
    // A message of the program's own: no icon, one OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // An address the log's link rule let through (document/LogLink.h),
    // opened by the shell.
    virtual void OpenUrl(const std::string& url) = 0;
    // The backups dialog, modal: the list and its Restore button, which is
    // offered only while a row is selected.
    virtual BackupChoice ChooseBackup(const BackupListQuestion& question) = 0;
};

} // namespace velmoria
