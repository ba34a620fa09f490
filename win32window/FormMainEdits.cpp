// TFormMain's value and File Name boxes: what the player typed, committed
// on leaving a box or on a save, the entry selected shown, and an undo or
// redo step shown in the control it changed.

#include "document/TypedText.h"
#include "win32window/FormMainCommon.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <optional>
#include <string>

namespace velmoria::win32 {
namespace {

// Typed text by the core's rule (document/TypedText.h), as the Qt window
// and the tool take it: a wchar_t is a UTF-16 unit on Windows.
TypedBytes TakeTyped(TypedField field, const std::wstring& typed) {
    TypedText taken = TakeTypedText(
        field, std::u16string_view(reinterpret_cast<const char16_t*>(typed.data()), typed.size()));
    return TypedBytes{std::move(taken.bytes), std::move(taken.refusal)};
}

} // namespace

bool TFormMain::EditLeftInBox() const {
    return (IsWindowEnabled(EditData) && valueBox_.Value() != shownValue_) ||
           (IsWindowEnabled(EditFileName) && Text(EditFileName) != shownName_);
}

BoxEdits TFormMain::PendingEdits(bool value, bool saveName) const {
    BoxEdits edits;
    // Only what the player changed is committed: a value or name shown and
    // left alone stays as read, blanks and all.
    const NodeId k = FocusedNode();
    if (value && k != kNoNode && doc_->Tree().TopLevelCount() != 0 && IsWindowEnabled(EditData) &&
        valueBox_.Value() != shownValue_) {
        edits.valueNode = k;
        edits.value = TakeTyped(TypedField::Value, valueBox_.Value());
    }
    if (saveName && IsWindowEnabled(EditFileName)) {
        if (const std::wstring typed = Text(EditFileName); typed != shownName_) {
            edits.saveName = TakeTyped(TypedField::SaveName, typed);
        }
    }
    return edits;
}

void TFormMain::ShowSaveReport(const BoxEdits& edits, const SaveReport& report) {
    if (edits.value) {
        if (report.value.outcome == CommitResult::Outcome::Refused) {
            ShowValue(ValueShownFor(doc_->Tree(), edits.valueNode));
        } else {
            if (report.value.Changed()) {
                tree.Redraw(edits.valueNode);
            }
            shownValue_ = valueBox_.Value();
        }
    }
    if (edits.saveName) {
        const std::wstring stored = FromCp1252(doc_->SaveName());
        if (Text(EditFileName) != stored) {
            SetWindowTextW(EditFileName, stored.c_str());
        }
        shownName_ = stored;
    }
    for (const SessionLine& line : report.lines) {
        Log(line);
    }
    UpdateTitle();
    if (report.error) {
        ReportError(*report.error);
    }
}

void TFormMain::ShowValue(const ValueShown& shown) {
    filling_ = true;
    valueBox_.SetValue(FromCp1252(shown.bytes));
    EnableWindow(EditData, shown.editable ? TRUE : FALSE);
    filling_ = false;
    shownValue_ = valueBox_.Value();
}

void TFormMain::treeChange() {
    Handle([&] {
        if (doc_->Tree().TopLevelCount() == 0) {
            return;
        }
        const NodeId k = tree.Selected();
        if (k == kNoNode) {
            return;
        }
        ShowValue(ValueShownFor(doc_->Tree(), k));
        // Moving to any other entry than the one the task chose clears it.
        if (tasks_.Moved(FocusedNode())) {
            SendMessageW(comboboxTasks, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        }
    });
}

void TFormMain::EditDataExit() {
    Handle([&] {
        const BoxEdits edits = PendingEdits(true, false);
        if (edits.value) {
            ShowSaveReport(edits, CommitBoxes(session_, edits));
        }
    });
}

void TFormMain::EditFileNameExit() {
    Handle([&] {
        const BoxEdits edits = PendingEdits(false, true);
        if (edits.saveName) {
            ShowSaveReport(edits, CommitBoxes(session_, edits));
        }
    });
}

void TFormMain::Undo() {
    Handle([&] {
        if (const std::optional<StepResult> step = session_.Undo()) {
            ShowStep(*step);
        }
    });
}

void TFormMain::Redo() {
    Handle([&] {
        if (const std::optional<StepResult> step = session_.Redo()) {
            ShowStep(*step);
        }
    });
}

void TFormMain::ShowStep(const StepResult& step) {
    if (step.value) {
        tree.Redraw(step.node);
        JumpTo(step.node);
        ShowValue(*step.value); // the value now stored
    }
    if (step.level) {
        SendMessageW(ComboBoxLevel, CB_SETCURSEL, static_cast<WPARAM>(*step.level), 0);
    }
    if (step.saveName) {
        SetWindowTextW(EditFileName, FromCp1252(*step.saveName).c_str());
        shownName_ = Text(EditFileName);
    }
    Log(step.log);
    UpdateTitle();
}

} // namespace velmoria::win32
