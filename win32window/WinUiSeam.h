#pragma once
// The Windows window's Open dialog, backups list, message boxes and web
// browser: the
// editor's one dialogs interface (session/EditorDialogs.h) on the Windows
// API. Tests put their own in its place, so none of them blocks on a modal
// box. Texts are UTF-8.

#include "session/EditorDialogs.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velmoria::win32 {

// The real dialogs, modal to owner (an HWND).
class DesktopWinSeam : public EditorDialogs {
public:
    explicit DesktopWinSeam(void* owner) : owner_(owner) {}
    std::filesystem::path OpenFileName(const OpenFileQuestion& question) override;
    bool ConfirmSave() override;
    SaveChangesAnswer AskSaveChanges(const std::string& question) override;
    bool ConfirmLosingBytes(const std::string& question) override;
    bool ConfirmOverwrite(const std::string& question) override;
    bool ConfirmWhileGameRuns(const std::string& question) override;
    void ShowError(const std::string& title, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void OpenUrl(const std::string& url) override;
    // The backups dialog (win32window/BackupsDialog.h).
    BackupChoice ChooseBackup(const BackupListQuestion& question) override;

private:
    void* owner_;
};

// The caption of the program's boxes: the core's title of this program's
// file name.
std::string ProgramTitle();

} // namespace velmoria::win32
