#pragma once
// Everything the Windows window asks of the desktop: the Open dialog, the
// message boxes and the web browser. Tests put their own in its place, so
// none of them blocks on a modal box. Texts are UTF-8.

#include "session/EditorTexts.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velmoria::win32 {

class WinUiSeam {
public:
    virtual ~WinUiSeam() = default;
    // The chosen file, or an empty path when the user cancels. The dialog
    // starts in folder and offers places in its side bar.
    virtual std::filesystem::path
    OpenFileName(const std::filesystem::path& folder,
                 const std::vector<std::filesystem::path>& places) = 0;
    // "Save changes to file?": false only when the user answers No.
    virtual bool ConfirmSave() = 0;
    // Unsaved changes before closing or opening another file; every way of
    // leaving the box without an answer cancels.
    virtual SaveChangesAnswer AskSaveChanges(const std::string& question) = 0;
    // Yes/No questions with No the default and Escape's answer: true only for Yes.
    virtual bool ConfirmLosingBytes(const std::string& question) = 0;
    virtual bool ConfirmOverwrite(const std::string& question) = 0;
    virtual bool ConfirmWhileGameRuns(const std::string& question) = 0;
    // The error box: error icon, one OK button.
    virtual void ShowError(const std::string& title, const std::string& text) = 0;
    // A message of the program's own: no icon, one OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // An address the log's link rule let through (document/LogLink.h).
    virtual void OpenUrl(const std::string& url) = 0;
};

// The real dialogs, modal to owner (an HWND).
class DesktopWinSeam : public WinUiSeam {
public:
    explicit DesktopWinSeam(void* owner) : owner_(owner) {}
    std::filesystem::path OpenFileName(const std::filesystem::path& folder,
                                       const std::vector<std::filesystem::path>& places) override;
    bool ConfirmSave() override;
    SaveChangesAnswer AskSaveChanges(const std::string& question) override;
    bool ConfirmLosingBytes(const std::string& question) override;
    bool ConfirmOverwrite(const std::string& question) override;
    bool ConfirmWhileGameRuns(const std::string& question) override;
    void ShowError(const std::string& title, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void OpenUrl(const std::string& url) override;

private:
    void* owner_;
};

// The caption of the program's boxes: the core's title of this program's
// file name.
std::string ProgramTitle();

} // namespace velmoria::win32
