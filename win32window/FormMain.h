#pragma once
// The editor's one window on Windows, on the Windows API itself: the entry
// tree, the panel of editing controls and the activity log, with the
// handlers of the original design. What a handler decides beyond its
// control (a commit, the save flow and its questions, undo steps, log
// lines, task jumps) comes from the EditingSession, as in the Qt window.

#include "session/DiskChange.h"
#include "session/EditingSession.h"
#include "session/OpenFolder.h"
#include "session/SaveFlow.h"
#include "session/TaskChoice.h"
#include "session/ValueShown.h"
#include "tasks/FindBoxMatcher.h"
#include "win32window/FolderWatch.h"
#include "win32window/RichLog.h"
#include "win32window/SaveOpening.h"
#include "win32window/TreeList.h"
#include "win32window/ValueBox.h"
#include "win32window/WinUiSeam.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::win32 {

class TFormMain {
public:
    static constexpr int kDesignWidth = 451;
    static constexpr int kDesignHeight = 472;
    static constexpr int kDesignMinWidth = 459;
    static constexpr int kDesignMinHeight = 500;

    // iniPath: the task settings file; fallbackFolder: where it goes when
    // iniPath's folder cannot be written, asked for only then (finding the
    // user's folders loads the shell). seam: the dialogs; the real ones
    // when null. The window is made hidden and has run FormCreate.
    TFormMain(std::filesystem::path iniPath, std::function<std::filesystem::path()> fallbackFolder,
              EditorDialogs* seam = nullptr);
    ~TFormMain();
    TFormMain(const TFormMain&) = delete;
    TFormMain& operator=(const TFormMain&) = delete;

    HWND Handle() const { return window_; }
    // Shows the window centred on its screen.
    void Show(int how);
    // Shows it with the save named at start (none: nullptr). A save read
    // well by then, or a moment later, is opened first, so the first paint
    // draws its tree; else the window shows, then waits for the read and
    // tells its outcome.
    void ShowOpening(SaveOpening* opening, int how);
    // True when no settings file could be written; the program then ends
    // once its window has shown.
    bool TerminateRequested() const { return terminateRequested_; }
    // The keys of the window for a message from the loop; true when taken.
    bool PreTranslate(MSG& message);

    // Open without the dialog: what Open does once a file is chosen.
    void OpenFile(const std::filesystem::path& path);
    // The same for a save read since the program started: waits for the
    // read, takes its session in, and shows it or its error as OpenFile does.
    void OpenFile(SaveOpening& opening);

    // A control by its design name ("tree", "EditData", "btnOpen", ...).
    HWND Control(std::string_view name) const;
    const RichLog& Log() const { return MemoLog; }
    const TreeList& Tree() const { return tree; }
    const ValueBox& ValueEditor() const { return valueBox_; }
    const EditingSession& Session() const { return session_; }
    EditingSession& Session() { return session_; }
    const std::vector<std::string>& TaskItemNames() const { return tasks_.ItemNames(); }
    NodeId TaskNode() const { return tasks_.ChosenNode(); }
    NodeId FocusedNode() const;
    bool HasUnsavedChanges() const { return session_.Unsaved(); }
    const std::filesystem::path& SettingsPath() const { return iniPath_; }
    UINT Dpi() const { return dpi_; }

    // The handlers, under their design names.
    void FormCreate();
    // False when the player chose to stay (the unsaved-changes question).
    bool FormClose();
    void btnOpenClick();
    void btnSaveClick();
    // The open save's backups listed, and the one chosen restored and shown.
    void btnBackupsClick();
    void treeChange();
    void EditDataExit();
    void EditFileNameExit();
    void ComboBoxLevelChange();
    void ComboBoxLevelDropDown();
    void comboboxTasksChange();
    void comboboxTasksDropDown();
    void MemoLogURLClick(const std::wstring& text);
    // The open file or its folder changed on disk, once the writes settled.
    void fileWatcherChange();
    void Undo();
    void Redo();
    // Ctrl+F: the find box over the bottom of the tree, its text selected.
    void FindOpen();
    void FindClose();
    // Enter and F3 (forward), Shift+Enter and Shift+F3 (backward).
    void FindNext(bool forward);

private:
    // Messages (FormMainMessages.cpp): the window's procedure, its panel's
    // and its buttons', and the controls' notifications to their handlers.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    static LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM w, LPARAM l);
    static LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                       DWORD_PTR self);
    LRESULT Message(HWND window, UINT message, WPARAM w, LPARAM l);
    bool Command(int id, int code);

    // The controls, their fonts, pictures and places (FormMainControls.cpp).
    void CreateControls();
    // The fonts, pictures and sizes for dpi; then the layout unless layOut is false.
    void ApplyDpi(UINT dpi, bool layOut = true);
    void ApplyPictures(UINT dpi);
    void SetLogFace();
    // Where each control goes in a client area of this size, at the
    // window's DPI: the controls are made there, and LayOut moves them there.
    struct Places;
    Places PlacesFor(int width, int height) const;
    void LayOut();

    // What every handler shares (FormMain.cpp; Handle in FormMainCommon.h).
    // Runs a handler; an error that escapes it goes to the error box.
    template <class F> void Handle(F&& handler);
    void ReportError(const std::string& message);
    void Log(const std::wstring& line, bool bold = false);
    void Log(const SessionLine& line);
    std::wstring Text(HWND control) const;

    // Open and save (FormMainOpenSave.cpp).
    // OpenFile's steps around the read, which open does (and may throw).
    void OpenWith(const std::filesystem::path& path, const std::function<OpenResult()>& open);
    bool SaveToFile();
    bool SettleUnsavedChanges(std::string_view before);
    void UpdateTitle();

    // The value and File Name boxes, and undo steps shown (FormMainEdits.cpp).
    // What the player changed in the value box (for the focused entry) and
    // in the File Name box, as the session takes it.
    BoxEdits PendingEdits(bool value = true, bool saveName = true) const;
    // What committing edits did, and a save's lines and error, shown.
    void ShowSaveReport(const BoxEdits& edits, const SaveReport& report);
    // The value box showing an entry's value, as the session says.
    void ShowValue(const ValueShown& shown);
    void ShowStep(const StepResult& step);
    // An edit the player left in a box, not yet committed.
    bool EditLeftInBox() const;

    // The Level and Common Tasks lists (FormMainLists.cpp).
    void JumpTo(NodeId k);
    void WidenDropDown(HWND combo);

    // The find box (FormMainFind.cpp).
    static LRESULT CALLBACK FindBoxProc(HWND box, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                        DWORD_PTR self);
    // Few open the find box: its controls are made on the first Ctrl+F,
    // not on the way to the first tree shown.
    void CreateFindBox();
    void RunFind(FindDirection direction, bool again);

    // The file watch (FormMainFileWatch.cpp).
    // The open file's folder watched (games write a new file and rename it
    // over the old), or nothing when no save is open.
    void WatchOpenFile();

    // The backups (FormMainBackups.cpp): see btnBackupsClick.

    // Files dropped on the window (FormMainDrop.cpp).
    void OpenDropped(HDROP drop);

    // The controls, under their design names.
    TreeList tree;
    HWND pnlContainer = nullptr;
    HWND EditDataLabel = nullptr;
    HWND EditData = nullptr;
    HWND EditFileNameLabel = nullptr;
    HWND EditFileName = nullptr;
    HWND LabelLevel = nullptr;
    HWND ComboBoxLevel = nullptr;
    HWND LabelTasks = nullptr;
    HWND comboboxTasks = nullptr;
    HWND btnOpen = nullptr;
    HWND btnSave = nullptr;
    HWND btnBackups = nullptr;
    RichLog MemoLog;
    ValueBox valueBox_; // EditData's text, long values held apart
    HWND findBox_ = nullptr;
    HWND findValues_ = nullptr;
    HWND findNote_ = nullptr;

    HWND window_ = nullptr;
    UINT dpi_ = 96;
    HFONT font_ = nullptr;
    std::unique_ptr<PictureStrip> treePictures_;
    HIMAGELIST openPicture_ = nullptr;
    HIMAGELIST savePicture_ = nullptr;
    HACCEL keys_ = nullptr;

    std::unique_ptr<EditorDialogs> ownSeam_;
    EditorDialogs* seam_;
    // Where the Open dialog starts, remembered between runs.
    OpenFolderStore openFolders_;
    std::filesystem::path iniPath_;
    std::function<std::filesystem::path()> fallbackFolder_;
    EditingSession session_;
    // session_'s document: another once a save read at start is taken in.
    const SaveDocument* doc_;
    class Source;
    std::unique_ptr<Source> source_;
    // The common tasks, which the open save holds, and the one chosen.
    TaskChoice tasks_;
    std::wstring shownValue_;
    std::wstring shownName_;
    std::unique_ptr<FolderWatch> watch_;
    // Reading the open file again after another program changed it: the
    // log is kept, and the selection.
    bool rereading_ = false;
    // What a change of the open file on disk does; it keeps the change
    // last told of.
    DiskChange diskChange_;
    bool terminateRequested_ = false;
    SIZE laidOut_{-1, -1}; // the client size the controls were last placed for
    bool findShown_ = false;
    // Set while the program itself fills the boxes and lists.
    bool filling_ = false;
};

// The text of the log's first three lines.
std::vector<std::wstring> InitialLogLines();

} // namespace velmoria::win32
