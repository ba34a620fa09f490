#pragma once
// What the files of TFormMain share and nothing else includes: the control
// numbers its messages name, the window message and timer of the file
// watch, the tree's source, the dialog font, a path as the log shows it,
// and Handle, which every handler runs in.

#include "document/SaveDocument.h"
#include "document/UserErrors.h"
#include "session/ShownLine.h"
#include "session/ValueColumnText.h"
#include "win32window/FormMain.h"
#include "win32window/WideText.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <filesystem>
#include <new>
#include <span>
#include <string>

namespace velmoria::win32 {
namespace {

const wchar_t* const kPanelClass = L"VelmoriaPanel";

// Control numbers; 1 and 2 are the dialog manager's OK and Cancel.
enum ControlId : int {
    kIdTree = 100,
    kIdPanel,
    kIdEditDataLabel,
    kIdEditData,
    kIdEditFileNameLabel,
    kIdEditFileName,
    kIdLabelLevel,
    kIdComboBoxLevel,
    kIdLabelTasks,
    kIdComboBoxTasks,
    kIdOpen,
    kIdSave,
    kIdLog,
    kIdFindBox,
    kIdFindValues,
    kIdFindNote,
    kIdBackups,
};

// A change in the open file's folder, posted by its FolderWatch.
constexpr UINT kMsgDiskChanged = WM_APP + 1;
// The timer of the file's settle time (kDiskSettle).
constexpr UINT_PTR kTimerDiskSettle = 1;

inline std::wstring ShownPath(const std::filesystem::path& path) {
    return Widen(PathToShow(path));
}

// 8 points of the dialog font, measured at this DPI.
inline HFONT DialogFont(UINT dpi) {
    return CreateFontW(-MulDiv(8, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       CLEARTYPE_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg 2");
}

} // namespace

// The open save's tree as the list shows it.
class TFormMain::Source : public TreeListSource {
public:
    // The session's tree, whichever document the session holds.
    explicit Source(const EditingSession& session) : session_(session) {}
    std::span<const RowNode> TopLevelNodes() const override { return tree().TopLevelNodes(); }
    std::size_t ChildCount(RowNode k) const override { return tree().ChildCount(k); }
    RowNode Parent(RowNode k) const override { return tree().Parent(k); }
    std::wstring Text(RowNode k) const override { return FromCp1252(tree().Name(k)); }
    std::wstring ValueText(RowNode k) const override {
        const std::u16string shown = ValueColumnText(tree(), k);
        return std::wstring(shown.begin(), shown.end());
    }
    int Picture(RowNode k) const override { return static_cast<int>(tree().Kind(k)); }

private:
    const EntryTree& tree() const { return session_.Document().Tree(); }
    const EditingSession& session_;
};

template <class F> void TFormMain::Handle(F&& handler) {
    // Only what the player's files or choices caused is theirs to read; a
    // fault of the program goes on to end it rather than pose as their error.
    try {
        handler();
    } catch (const UserError& e) {
        ReportError(e.what());
    } catch (const std::bad_alloc&) {
        ReportError(std::string(NoMemoryForSaveReason())); // a save too big for this process
    }
}

} // namespace velmoria::win32
