#pragma once
// Everything the window asks of the desktop: dialogs, message boxes and the
// web browser. Tests put their own in its place, so none of them blocks.

#include "session/EditingSession.h"
#include "session/EditorTexts.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace velmoria {

class UiSeam {
public:
    virtual ~UiSeam() = default;
    // The chosen file, or an empty string when the user cancels. The
    // dialog starts in dir and lists the places in its side bar.
    virtual QString openFileName(const QString& dir, const QList<QUrl>& places) = 0;
    // "Save changes to file?": false only when the user answers No.
    virtual bool confirmSave() = 0;
    // Unsaved changes before closing or opening another file: Save, Discard
    // or Cancel; every way of leaving the box without an answer cancels.
    virtual SaveChangesAnswer askSaveChanges(const QString& question) = 0;
    // A Yes/No question with No the default: true only when the user answers Yes.
    virtual bool confirmLosingBytes(const QString& question) = 0;
    // The file changed on disk after it was opened: true only when the user
    // answers Yes. No is the default and Escape's answer.
    virtual bool confirmOverwrite(const QString& text) = 0;
    // The game runs and may write over the save: true only when the user
    // answers Yes. No is the default and Escape's answer.
    virtual bool confirmWhileGameRuns(const QString& question) = 0;
    // The error box: error icon, one OK button.
    virtual void showError(const QString& title, const QString& text) = 0;
    // A message of the program's own: no icon, one OK button.
    virtual void showMessage(const QString& text) = 0;
    virtual void openUrl(const QUrl& url) = 0;
};

// The real dialogs, owned by (and modal to) the given window.
class DesktopUiSeam : public UiSeam {
public:
    explicit DesktopUiSeam(QWidget* window) : window_(window) {}
    QString openFileName(const QString& dir, const QList<QUrl>& places) override;
    bool confirmSave() override;
    SaveChangesAnswer askSaveChanges(const QString& question) override;
    bool confirmLosingBytes(const QString& question) override;
    bool confirmOverwrite(const QString& text) override;
    bool confirmWhileGameRuns(const QString& question) override;
    void showError(const QString& title, const QString& text) override;
    void showMessage(const QString& text) override;
    void openUrl(const QUrl& url) override;

private:
    QWidget* window_;
};

// The session's save questions through the window's dialogs; the lines it
// tells and the edits still in the boxes are the window's own.
class DialogSessionSeam : public SessionSeam {
public:
    DialogSessionSeam(UiSeam& dialogs, std::function<bool()> commitPending,
                      std::function<void(const SessionLine&)> log)
        : dialogs_(dialogs), commitPending_(std::move(commitPending)), log_(std::move(log)) {}
    bool CommitPendingEdits() override { return commitPending_(); }
    bool ConfirmSave() override { return dialogs_.confirmSave(); }
    bool ConfirmLosingBytes(const std::string& question) override;
    bool ConfirmOverwrite(const std::string& question) override;
    bool ConfirmWhileGameRuns(const std::string& question) override;
    void Log(const SessionLine& line) override { log_(line); }

private:
    UiSeam& dialogs_;
    std::function<bool()> commitPending_;
    std::function<void(const SessionLine&)> log_;
};

// The caption of the program's boxes: the core's title of this program's
// file name.
QString ProgramTitle();

} // namespace velmoria
