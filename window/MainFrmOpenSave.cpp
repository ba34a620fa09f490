// TFormMain opening a save (chosen or read again) and saving it, with the
// unsaved-changes question and the title that shows the file and its
// unsaved mark.

#include "session/EditorTexts.h"
#include "session/OpenReport.h"
#include "session/UnsavedQuestion.h"
#include "window/Cp1252Text.h"
#include "window/LogText.h"
#include "window/MainFrmCommon.h"
#include "window/PathBridge.h"

#include <QFileInfo>
#include <QLineEdit>
#include <optional>
#include <utility>

namespace velmoria {

// Collects the edits still pending in both boxes and hands them to the session's unsaved-changes
// question along with the file name as shown. The report's commits are then shown. goOn starts
// false, so the caller carries on only if the lambda reaches its last line and the session says to
// go on.
bool TFormMain::SettleUnsavedChanges(std::string_view before) {
    bool goOn = false;
    Handle([&] {
        const BoxEdits edits = PendingEdits();
        const UnsavedReport report = velmoria::SettleUnsavedChanges(
            session_, *seam_, edits,
            VisibleControls(QFileInfo(OpenPath()).fileName()).toStdString(), before);
        ShowSaveReport(edits, report.save);
        goOn = report.goOn;
    });
    return goOn;
}

// With no save open, the window gets the plain title and no unsaved mark.
void TFormMain::UpdateTitle() {
    if (!session_.IsOpen()) {
        setWindowTitle(QString::fromStdString(WindowTitle()));
        setWindowModified(false);
        return;
    }
    QString name = VisibleControls(QFileInfo(OpenPath()).fileName());
    // In a Qt title, "[*][*]" shows as a literal "[*]". So a file named "a[*].sav" becomes
    // "a[*][*].sav" and is displayed as typed, not taken for the mark's place.
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    // Qt puts the system's own mark of unsaved changes at "[*]".
    setWindowTitle(QString::fromStdString(WindowTitle(name.toStdString(), "[*]")));
    // Qt shows or hides the mark at "[*]" according to this flag.
    setWindowModified(HasUnsavedChanges());
}

// The unsaved-changes question comes first, and only when a save is open. Cancelling it, or an
// empty path from the dialog, leaves the current save as it was.
void TFormMain::btnOpenClick() {
    Handle([&] {
        if (session_.IsOpen() && !SettleUnsavedChanges(kBeforeOpeningAnother)) {
            return;
        }
        const std::filesystem::path path = seam_->OpenFileName(OpenQuestion(openFolders_));
        if (path.empty()) {
            return;
        }
        OpenFile(FromFsPath(path));
    });
}

// rereading_ is true only while the file watcher reads the open file again. Then the folder is not
// remembered, the log is kept and the open counts as ReadAgain.
void TFormMain::OpenFile(const QString& path) {
    Handle([&] {
        if (!rereading_) {
            openFolders_.RememberFolderOf(ToFsPath(path));
        }
        // The view sees the tree again only once it is complete, also when
        // opening fails half-way.
        struct Replace {
            EntryTreeModel* model;
            explicit Replace(EntryTreeModel* m) : model(m) { model->BeginReplace(); }
            ~Replace() { model->EndReplace(); }
            Replace(const Replace&) = delete;
            Replace& operator=(const Replace&) = delete;
        };
        // The destructor ends the replace both when reset below and when the lambda leaves early
        // on a failed open.
        std::optional<Replace> replace(std::in_place, model_);
        // Closed first: the watch and the title go with the save shown.
        session_.Close();
        // The session is closed now, so this only drops the old watches.
        WatchOpenFile();
        diskChange_.Forget();
        shownValue_.clear();
        shownName_.clear();
        UpdateTitle();
        comboboxTasks->setEnabled(false);
        comboboxTasks->setCurrentIndex(-1);
        tasks_.Forget();
        ComboBoxLevel->setEnabled(false);
        ComboBoxLevel->setCurrentIndex(-1);
        EditData->setEnabled(false);
        EditData->SetValue(QString());
        EditFileName->setEnabled(false);
        if (!rereading_) {
            MemoLog->clear();
        }
        EditFileName->clear();

        const OpenReport report = OpenAndReport(
            session_, ToFsPath(path), rereading_ ? OpenKind::ReadAgain : OpenKind::Chosen);
        // On failure, the lists and boxes stay disabled with no watch set. The view gets the
        // emptied tree once the lambda ends.
        if (!report.opened) {
            for (const SessionLine& line : report.lines) {
                Log(line);
            }
            return;
        }
        // The name and level are set while the model is still being replaced, before the view
        // redraws.
        EditFileName->setText(FromCp1252(doc_.SaveName()));
        shownName_ = EditFileName->text();
        ComboBoxLevel->setCurrentIndex(doc_.LevelIndex());
        // Ending the replace here lets the view show the complete tree before the log lines and
        // task marks follow.
        replace.reset();
        for (const SessionLine& line : report.lines) {
            Log(line);
        }
        UpdateTitle();
        comboboxTasks->setCurrentIndex(-1);
        MarkTasksInSave();
        comboboxTasks->setEnabled(true);
        ComboBoxLevel->setEnabled(true);
        EditFileName->setEnabled(true);
        // The session is open now, so the file and its folder are watched again.
        WatchOpenFile();
    });
}

// The pending edits are shown once through the callback, after committing, and again with the
// final report. The result is true only when the file was written.
bool TFormMain::SaveToFile() {
    const BoxEdits edits = PendingEdits();
    // The commits' lines show in the log before the first question.
    const SaveReport report =
        SaveWithBoxes(session_, *seam_, edits,
                      [&](const SaveReport& committed) { ShowSaveReport(edits, committed); });
    ShowSaveReport(edits, report);
    return report.written;
}

void TFormMain::btnSaveClick() {
    Handle([&] { SaveToFile(); });
}

} // namespace velmoria
