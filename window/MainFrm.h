#pragma once
// The editor's one window: the entry tree, the panel of editing controls,
// and the activity log. The editing session (session/EditingSession.h)
// decides: the edits and their log lines, undo and redo, the save flow and
// its questions, which entry a task names. The window shows what it
// returns: each handler reads its control, calls the session, and shows
// the result, as the Windows window (win32window/FormMain.h) does.

#include "document/SaveDocument.h"
#include "session/EditingSession.h"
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
class FindBar;

class TFormMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 451;
    static constexpr int kDesignHeight = 472;

    // iniPath: the task settings file. seam: the dialogs to use; the real
    // ones when null. The window runs FormCreate before it returns.
    explicit TFormMain(const QString& iniPath, UiSeam* seam = nullptr, QWidget* parent = nullptr);
    ~TFormMain() override;

    // True when FormCreate could not write the default settings file; the
    // program then ends once its window has shown.
    bool TerminateRequested() const { return terminateRequested_; }

    // Open without the dialog: what Open does once a file is chosen.
    void OpenFile(const QString& path);

    const SaveDocument& Document() const { return session_.Document(); }
    EntryTreeModel* TreeModel() const { return model_; }
    const std::vector<std::string>& TaskItemNames() const { return taskItemNames_; }
    // The node the last task selected, kNoNode once the user moved away.
    NodeId TaskNode() const { return taskNode_; }
    NodeId FocusedNode() const;
    QString OpenPath() const { return openPath_; }
    bool HasUnsavedChanges() const { return saveOpen_ && session_.Unsaved(); }
    // How long Save waits for another edit of the file to end before it
    // reports the file in use.
    static constexpr std::chrono::milliseconds kLockWait = EditingSession::kLockWait;
    void SetLockWaitForTesting(std::chrono::milliseconds wait) { session_.SetLockWait(wait); }

public slots:
    void FormCreate();
    void FormClose();
    void btnOpenClick();
    void btnSaveClick();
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
    void CreateControls();
    void LayOutPanel();
    // Runs a handler; an error that escapes it goes to the error box.
    template <class F> void Handle(F&& handler);
    void ReportError(const QString& message);
    void Log(const QString& line, bool bold = false);
    // False when no entry carries the name.
    bool SelectEntryByName(const std::string& name);
    // Expands its table, focuses and selects the node, and scrolls it to
    // the middle.
    void JumpTo(NodeId k);
    void RunFind(FindDirection direction, bool again);
    // A line the session tells.
    void Log(const SessionLine& line);
    // The field an undone or redone step changed, shown anew.
    void ShowStep(const StepResult& step);
    // The save-name box into the document when the player changed it:
    // checked, then trimmed. False (and logged) when the name is refused.
    bool TakeSaveName();
    // Save without its handler's error report: true once the file is written.
    bool SaveToFile();
    // With unsaved changes, asks whether to save them before going on; true
    // to go on (saved, or discarded).
    bool SettleUnsavedChanges(std::string_view before);
    // The file's name and the unsaved-changes mark while a save is open.
    void UpdateTitle();
    // The folder the file opened last is in, as remembered between runs;
    // else the one of the newest save in the game's folders; else the first
    // of those folders; else the home. places: the game's folders found.
    QString InitialOpenFolder(const QStringList& places, const QString& newestSave) const;
    // The open file and its folder watched (games write a new file and
    // rename it over the old), or nothing when no save is open.
    void WatchOpenFile();
    // The tasks whose entry the open save lacks are shown greyed and cannot
    // be chosen.
    void MarkTasksInSave();
    // Unsaved changes, or an edit still in a box.
    bool HasChangesOfThePlayer() const;
    // Keyboard access to Open and Save, without changing the tab order.
    void CreateShortcuts();
    // At most the screen's available area, and wholly on it.
    void FitToScreen();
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
    QToolButton* btnSave = nullptr;
    ActivityLog* MemoLog = nullptr;
    QFileSystemWatcher* fileWatcher = nullptr;
    // Writes come in bursts (a temporary file, its rename): one look at the end.
    QTimer* fileWatcherSettle_ = nullptr;
    FindBar* findBar_ = nullptr;

    std::unique_ptr<UiSeam> ownSeam_;
    UiSeam* seam_;
    QString iniPath_;
    // The save, its history and whether it is saved; the window shows it.
    EditingSession session_;
    // What the widgets read of it; changes go through session_.
    const SaveDocument& doc_ = session_.Document();
    EntryTreeModel* model_ = nullptr;
    std::vector<std::string> taskItemNames_;
    NodeId taskNode_ = kNoNode;
    QString openPath_;
    // Reading the open file again after another program changed it: the
    // log is kept, and the selection.
    bool rereading_ = false;
    // The change on disk last told of (size, time, file), so a burst of
    // events or a question left open tells of it once.
    QString diskChangeTold_;
    // The boxes' texts as last shown, to tell what the player changed.
    QString shownValue_;
    QString shownName_;
    bool saveOpen_ = false;
    bool terminateRequested_ = false;
    bool shown_ = false;
};

// The text of the log's first three lines.
QStringList InitialLogLines();

} // namespace velmoria
