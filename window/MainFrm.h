#pragma once
// The editor's one window: the entry tree, the panel of editing controls,
// and the activity log. The editing session (session/EditingSession.h)
// decides: the edits and their log lines, undo and redo, the save flow and
// its questions, which entry a task names. The window shows what it
// returns: each handler reads its control, calls the session, and shows
// the result, as the Windows window (win32window/FormMain.h) does.

#include "document/SaveDocument.h"
#include "session/DiskChange.h"
#include "session/EditingSession.h"
#include "session/OpenFolder.h"
#include "session/SaveFlow.h"
#include "session/TaskChoice.h"
#include "session/ValueShown.h"
#include "tasks/FindBoxMatcher.h"
#include "window/ActivityLog.h"
#include "window/DropDownComboBox.h"
#include "window/EntryTreeModel.h"
#include "window/UiSeam.h"
#include "window/ValueBox.h"

#include <QWidget>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QFileSystemWatcher;
class QFrame;
class QMimeData;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace velmoria {

class EntryTreeView;
class FilterBar;
class FindBar;

class TFormMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 451;
    static constexpr int kDesignHeight = 472;

    // iniPath: the task settings file. seam: the dialogs to use; the real
    // ones when null. The window runs FormCreate before it returns.
    explicit TFormMain(const QString& iniPath, EditorDialogs* seam = nullptr,
                       QWidget* parent = nullptr);
    ~TFormMain() override;

    // True when FormCreate could not write the default settings file; the
    // program then ends once its window has shown.
    bool TerminateRequested() const { return terminateRequested_; }

    // Open without the dialog: what Open does once a file is chosen.
    void OpenFile(const QString& path);

    const SaveDocument& Document() const { return session_.Document(); }
    EntryTreeModel* TreeModel() const { return model_; }
    const std::vector<std::string>& TaskItemNames() const { return tasks_.ItemNames(); }
    // The node the last task selected, kNoNode once the user moved away.
    NodeId TaskNode() const { return tasks_.ChosenNode(); }
    NodeId FocusedNode() const;
    QString OpenPath() const;
    bool HasUnsavedChanges() const { return session_.Unsaved(); }
    // How long Save waits for another edit of the file to end before it
    // reports the file in use.
    static constexpr std::chrono::milliseconds kLockWait = EditingSession::kLockWait;
    void SetLockWaitForTesting(std::chrono::milliseconds wait) { session_.SetLockWait(wait); }

public slots:
    void FormCreate();
    void FormClose();
    void btnOpenClick();
    void btnSaveClick();
    void btnBackupsClick(); // in MainFrmBackups.cpp, run through Handle
    void treeChange();
    void treeExpanded(const QModelIndex& index);
    void EditDataExit();
    void EditFileNameExit();
    void ComboBoxLevelChange(int index);
    void ComboBoxLevelDropDown();
    void comboboxTasksChange(int index);
    void comboboxTasksDropDown();
    void MemoLogURLClick(const QString& text);
    // The open file or its folder changed on disk, once the writes settled.
    void fileWatcherChange();
    void Undo();
    void Redo();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The controls and their places (MainFrmControls.cpp).
    void CreateControls();
    void LayOutPanel();
    // Keyboard access to Open and Save, without changing the tab order.
    void CreateShortcuts();

    // What every handler shares (MainFrm.cpp; Handle in MainFrmCommon.h).
    // Runs a handler; an error that escapes it goes to the error box.
    template <class F> void Handle(F&& handler);
    void ReportError(const QString& message);
    void Log(const QString& line, bool bold = false);
    // A line the session tells.
    void Log(const SessionLine& line);

    // The window's events (MainFrmEvents.cpp).
    // At most the screen's available area, and wholly on it.
    void FitToScreen();

    // Open and save (MainFrmOpenSave.cpp).
    // Save without its handler's error report: true once the file is written.
    bool SaveToFile();
    // With unsaved changes, asks whether to save them before going on; true
    // to go on (saved, or discarded).
    bool SettleUnsavedChanges(std::string_view before);
    // The file's name and the unsaved-changes mark while a save is open.
    void UpdateTitle();

    // The value and File Name boxes, and undo steps shown (MainFrmEdits.cpp).
    // The field an undone or redone step changed, shown anew.
    void ShowStep(const StepResult& step);
    // What the player changed in the value box (for the focused entry) and
    // in the File Name box, as the session takes it.
    BoxEdits PendingEdits(bool value = true, bool saveName = true) const;
    // What committing edits did, and a save's lines and error, shown: the
    // boxes hold what is stored, the entry and the title are redrawn.
    void ShowSaveReport(const BoxEdits& edits, const SaveReport& report);
    // The value box showing an entry's value, as the session says.
    void ShowValue(const ValueShown& shown);
    // An edit the player left in a box, not yet committed.
    bool EditLeftInBox() const;

    // The Level and Common Tasks lists (MainFrmLists.cpp).
    // Expands its table, focuses and selects the node, and scrolls it to
    // the middle.
    void JumpTo(NodeId k);
    // The tasks whose entry the open save lacks are shown greyed and cannot
    // be chosen.
    void MarkTasksInSave();

    // The find bar (MainFrmFind.cpp).
    void RunFind(FindDirection direction, bool again);

    // The file watch (MainFrmFileWatch.cpp).
    // The open file and its folder watched (games write a new file and
    // rename it over the old), or nothing when no save is open.
    void WatchOpenFile();

    // Files dropped on the window (MainFrmDrop.cpp).
    // Opens the first local file among dropped URLs; false when there is none.
    bool OpenDropped(const QMimeData* data);

    // The controls, under their design names; tests find them by these
    // object names.
    EntryTreeView* tree = nullptr;
    QFrame* pnlContainer = nullptr;
    QLabel* EditDataLabel = nullptr;
    ValueBox* EditData = nullptr;
    QLabel* EditFileNameLabel = nullptr;
    QLineEdit* EditFileName = nullptr;
    QLabel* LabelLevel = nullptr;
    DropDownComboBox* ComboBoxLevel = nullptr;
    QLabel* LabelTasks = nullptr;
    DropDownComboBox* comboboxTasks = nullptr;
    QToolButton* btnOpen = nullptr;
    QToolButton* btnBackups = nullptr;
    QToolButton* btnSave = nullptr;
    ActivityLog* MemoLog = nullptr;
    QFileSystemWatcher* fileWatcher = nullptr;
    // Writes come in bursts (a temporary file, its rename): one look at the end.
    QTimer* fileWatcherSettle_ = nullptr;
    FindBar* findBar_ = nullptr;
    FilterBar* filterBar_ = nullptr;

    std::unique_ptr<EditorDialogs> ownSeam_;
    EditorDialogs* seam_;
    // Where the Open dialog starts, remembered between runs.
    OpenFolderStore openFolders_;
    QString iniPath_;
    // The save, its history and whether it is saved; the window shows it.
    EditingSession session_;
    // What the widgets read of it; changes go through session_.
    const SaveDocument& doc_ = session_.Document();
    EntryTreeModel* model_ = nullptr;
    // The common tasks, which the open save holds, and the one chosen.
    TaskChoice tasks_;
    // Reading the open file again after another program changed it: the
    // log is kept, and the selection.
    bool rereading_ = false;
    // What a change of the open file on disk does; it keeps the change
    // last told of.
    DiskChange diskChange_;
    // The boxes' texts as last shown, to tell what the player changed.
    QString shownValue_;
    QString shownName_;
    bool terminateRequested_ = false;
    bool shown_ = false;
};

// The text of the log's first three lines.
QStringList InitialLogLines();

} // namespace velmoria
