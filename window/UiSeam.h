#pragma once
// The Qt window's dialogs, message boxes and web browser: the editor's one
// dialogs interface (session/EditorDialogs.h) in Qt's words. Tests put their
// own in its place, so none of them blocks.

#include "session/EditorDialogs.h"

#include <QString>

class QWidget;

namespace velmoria {

// The real dialogs, owned by (and modal to) the given window.
class DesktopUiSeam : public EditorDialogs {
public:
    explicit DesktopUiSeam(QWidget* window) : window_(window) {}
    std::filesystem::path OpenFileName(const OpenFileQuestion& question) override;
    bool ConfirmSave() override;
    SaveChangesAnswer AskSaveChanges(const std::string& question) override;
    bool ConfirmLosingBytes(const std::string& question) override;
    bool ConfirmOverwrite(const std::string& question) override;
    bool ConfirmWhileGameRuns(const std::string& question) override;
    void ShowError(const std::string& title, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void OpenUrl(const std::string& url) override;
    BackupChoice ChooseBackup(const BackupListQuestion& question) override;

private:
    QWidget* window_;
};

// The caption of the program's boxes: the core's title of this program's
// file name.
QString ProgramTitle();

} // namespace velmoria
