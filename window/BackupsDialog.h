#pragma once
// The backups dialog of the Qt window: the open save's kept versions as the
// session words them (session/BackupList.h), and Restore for the one
// selected. It only shows the question and returns the choice; what a
// restore does is the session's (session/RestoreFlow.h).

#include "session/EditorDialogs.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace velmoria {

class BackupsDialog : public QDialog {
    Q_OBJECT

public:
    BackupsDialog(const BackupListQuestion& question, QWidget* parent);
    // Close unless Restore was pressed (or a row double-clicked).
    BackupChoice Choice() const { return choice_; }

private:
    void btnRestoreClick();
    void TreeBackupsChange();

    QLabel* LabelBackups = nullptr;
    QTreeWidget* TreeBackups = nullptr;
    QPushButton* btnRestore = nullptr;
    QPushButton* btnClose = nullptr;
    BackupChoice choice_;
};

} // namespace velmoria
