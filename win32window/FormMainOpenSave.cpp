// TFormMain opening a save (chosen, read at start, or read again) and
// saving it, with the unsaved-changes question and the title that shows
// the file and its unsaved mark.

#include "session/EditorTexts.h"
#include "session/OpenReport.h"
#include "session/UnsavedQuestion.h"
#include "win32window/FormMainCommon.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <functional>

namespace velmoria::win32 {
namespace {

// Control characters as visible escapes, by the session's rule.
std::wstring VisibleControls(std::wstring_view text) {
    return Widen(velmoria::VisibleControls(Narrow(text)));
}

} // namespace

bool TFormMain::SettleUnsavedChanges(std::string_view before) {
    bool goOn = false;
    Handle([&] {
        const BoxEdits edits = PendingEdits();
        const UnsavedReport report = velmoria::SettleUnsavedChanges(
            session_, *seam_, edits, Narrow(VisibleControls(session_.Path().filename().wstring())),
            before);
        ShowSaveReport(edits, report.save);
        goOn = report.goOn;
    });
    return goOn;
}

void TFormMain::UpdateTitle() {
    if (!session_.IsOpen()) {
        SetWindowTextW(window_, Widen(WindowTitle()).c_str());
        return;
    }
    const std::string title =
        WindowTitle(Narrow(ShownPath(session_.Path().filename())), HasUnsavedChanges() ? "*" : "");
    SetWindowTextW(window_, Widen(title).c_str());
}

void TFormMain::btnOpenClick() {
    Handle([&] {
        if (session_.IsOpen() && !SettleUnsavedChanges(kBeforeOpeningAnother)) {
            return;
        }
        const std::filesystem::path path = seam_->OpenFileName(OpenQuestion(openFolders_));
        if (path.empty()) {
            return;
        }
        OpenFile(path);
    });
}

void TFormMain::OpenFile(const std::filesystem::path& path) {
    OpenWith(path, [&] { return session_.Open(path); });
}

void TFormMain::OpenFile(SaveOpening& opening) {
    OpenWith(opening.Path(), [&] {
        const OpenResult result = opening.Wait();
        session_.TakeOpened(opening.Session());
        doc_ = &session_.Document();
        return result;
    });
}

void TFormMain::OpenWith(const std::filesystem::path& path,
                         const std::function<OpenResult()>& open) {
    Handle([&] {
        if (!rereading_) {
            openFolders_.RememberFolderOf(path);
        }
        // The list lets go of the rows before the tree they show goes;
        // closed first, the watch and the title go with the save shown.
        tree.SetSource(nullptr);
        struct Reattach {
            TFormMain& form;
            ~Reattach() { form.tree.SetSource(form.source_.get()); }
        } reattach{*this};
        session_.Close();
        WatchOpenFile();
        diskChange_.Forget();
        shownValue_.clear();
        shownName_.clear();
        UpdateTitle();
        filling_ = true;
        EnableWindow(comboboxTasks, FALSE);
        SendMessageW(comboboxTasks, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        tasks_.Forget();
        EnableWindow(ComboBoxLevel, FALSE);
        SendMessageW(ComboBoxLevel, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        EnableWindow(EditData, FALSE);
        valueBox_.SetValue(L"");
        EnableWindow(EditFileName, FALSE);
        filling_ = false;
        if (!rereading_) {
            MemoLog.Clear();
        }
        SetWindowTextW(EditFileName, L"");

        const OpenResult result = open();
        const OpenReport report =
            ReportOpen(session_, path, result, rereading_ ? OpenKind::ReadAgain : OpenKind::Chosen);
        for (const SessionLine& line : report.lines) {
            Log(line);
        }
        if (!report.opened) {
            return;
        }
        filling_ = true;
        SetWindowTextW(EditFileName, FromCp1252(doc_->SaveName()).c_str());
        shownName_ = Text(EditFileName);
        SendMessageW(ComboBoxLevel, CB_SETCURSEL, static_cast<WPARAM>(doc_->LevelIndex()), 0);
        filling_ = false;
        UpdateTitle();
        // Which tasks the save holds is asked when the list first shows or
        // takes one: a pass over every entry, kept off the way to the tree.
        InvalidateRect(comboboxTasks, nullptr, TRUE);
        EnableWindow(comboboxTasks, TRUE);
        EnableWindow(ComboBoxLevel, TRUE);
        EnableWindow(EditFileName, TRUE);
        WatchOpenFile();
    });
}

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

} // namespace velmoria::win32
