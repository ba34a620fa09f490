// TFormMain's value and File Name boxes: what the player typed, committed
// on leaving a box or on a save, the entry selected shown, and an undo or
// redo step shown in the control it changed.

#include "document/TypedText.h"
#include "window/Cp1252Text.h"
#include "window/EntryTreeView.h"
#include "window/MainFrmCommon.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <optional>

namespace velmoria {

bool TFormMain::EditLeftInBox() const {
    return (EditData->isEnabled() && EditData->text() != shownValue_) ||
           (EditFileName->isEnabled() && EditFileName->text() != shownName_);
}

BoxEdits TFormMain::PendingEdits(bool value, bool saveName) const {
    BoxEdits edits;
    // Only what the player changed is committed: a value or name shown and
    // left alone stays as read, blanks and all.
    const NodeId k = FocusedNode();
    if (value && k != kNoNode && doc_.Tree().TopLevelCount() != 0 && EditData->isEnabled() &&
        EditData->Value() != shownValue_) {
        const TypedText typed = TakeTypedText(TypedField::Value, EditData->Value());
        edits.valueNode = k;
        edits.value = TypedBytes{typed.bytes, typed.refusal};
    }
    // Disabling the box while it has the focus (Open) is no edit.
    if (saveName && EditFileName->isEnabled() && EditFileName->text() != shownName_) {
        const TypedText name = TakeTypedText(TypedField::SaveName, EditFileName->text());
        edits.saveName = TypedBytes{name.bytes, name.refusal};
    }
    return edits;
}

void TFormMain::ShowSaveReport(const BoxEdits& edits, const SaveReport& report) {
    if (edits.value) {
        const NodeId k = edits.valueNode;
        if (report.value.outcome == CommitResult::Outcome::Refused) {
            EditData->SetValue(FromCp1252(doc_.Tree().Value(k)));
            shownValue_ = EditData->Value();
        } else {
            if (report.value.Changed()) {
                model_->NodeChanged(k);
            }
            shownValue_ = EditData->Value();
        }
    }
    if (edits.saveName) {
        const QString stored = FromCp1252(doc_.SaveName());
        if (EditFileName->text() != stored) {
            EditFileName->setText(stored);
        }
        shownName_ = stored;
    }
    for (const SessionLine& line : report.lines) {
        Log(line);
    }
    UpdateTitle();
    if (report.error) {
        ReportError(QString::fromStdString(*report.error));
    }
}

void TFormMain::treeChange() {
    Handle([&] {
        if (doc_.Tree().TopLevelCount() == 0) {
            return;
        }
        const QModelIndexList selected = tree->selectionModel()->selectedIndexes();
        if (selected.isEmpty()) {
            return;
        }
        const NodeId k = model_->NodeOf(selected.front());
        if (k == kNoNode) {
            return;
        }
        ShowValue(ValueShownFor(doc_.Tree(), k));
        // Moving to any other entry than the one the task chose clears it.
        if (tasks_.Moved(FocusedNode())) {
            comboboxTasks->setCurrentIndex(-1);
        }
    });
}

void TFormMain::ShowValue(const ValueShown& shown) {
    EditData->SetValue(FromCp1252(shown.bytes));
    EditData->setEnabled(shown.editable);
    shownValue_ = EditData->Value();
}

void TFormMain::treeExpanded(const QModelIndex& index) {
    // Show as many of the new children as fit, the opened node staying in view.
    const int children = model_->rowCount(index);
    if (children > 0) {
        tree->scrollTo(model_->index(children - 1, 0, index), QAbstractItemView::EnsureVisible);
        tree->scrollTo(index, QAbstractItemView::EnsureVisible);
    }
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
        model_->NodeChanged(step.node);
        JumpTo(step.node);
        ShowValue(*step.value); // the value now stored
    }
    if (step.level) {
        ComboBoxLevel->setCurrentIndex(*step.level);
    }
    if (step.saveName) {
        EditFileName->setText(FromCp1252(*step.saveName));
        shownName_ = EditFileName->text();
    }
    Log(step.log);
    UpdateTitle();
}

} // namespace velmoria
