#pragma once
// The entry tree on Windows: an owner-data list view (LVS_OWNERDATA) drawn
// as a tree, with indents, expand buttons, tree lines and the entries'
// pictures. The list view holds no item of its own: it knows how many rows
// are shown (EntryRows) and asks for a row's text when it needs it, so a
// save of a million entries opens into it at once and closes at once.
// Under its header the rows have two columns: the entry's name, drawn as the
// tree, and its value (session/ValueColumnText.h), asked for only when the
// row is drawn.

#include "win32window/EntryRows.h"
#include "win32window/Pictures.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <functional>
#include <span>
#include <string>
#include <utility>

namespace velmoria::win32 {

// What the tree shows of the entries; children of k are k + 1 .. k + n.
class TreeListSource {
public:
    virtual ~TreeListSource() = default;
    // In one piece: a save of a million top-level entries gives its rows
    // at the cost of a copy, not of a million calls.
    virtual std::span<const RowNode> TopLevelNodes() const = 0;
    virtual std::size_t ChildCount(RowNode k) const = 0;
    virtual RowNode Parent(RowNode k) const = 0;
    virtual std::wstring Text(RowNode k) const = 0;
    // What the value column shows for the node.
    virtual std::wstring ValueText(RowNode k) const = 0;
    // The index of the node's picture in the tree's image list.
    virtual int Picture(RowNode k) const = 0;
};

// The columns' headers, and the name column's width at 96 dots an inch.
struct TreeColumns {
    std::wstring nameHeader;
    std::wstring valueHeader;
    int nameDesignWidth = 200;
};

class TreeList {
public:
    static constexpr int kDesignRowHeight = 18;
    static constexpr int kDesignIndent = 18;
    static constexpr int kDesignPicture = 16;
    static constexpr int kNameColumn = 0;
    static constexpr int kValueColumn = 1;
    // The value column is never narrower than this, however wide the names.
    static constexpr int kDesignMinValueWidth = 60;

    // Before Create: the columns it is made with.
    void SetColumns(TreeColumns columns) { columns_ = std::move(columns); }
    // The list view, a child of parent with the given id; its parent passes
    // on WM_NOTIFY, WM_DRAWITEM and WM_MEASUREITEM.
    HWND Create(HWND parent, int id, UINT dpi, const RECT& where);
    HWND Handle() const { return list_; }
    // The pictures, drawn kDesignPicture wide at this DPI; not owned.
    void SetPictures(const PictureStrip* pictures) { pictures_ = pictures; }
    // A new DPI: the rows' height is asked for when a list view is made, so
    // the list is made again, keeping rows, selection and scroll position.
    void SetDpi(UINT dpi);

    // Shows a new tree, all tables closed and nothing selected; null for none.
    void SetSource(const TreeListSource* source);
    const EntryRows<TreeListSource>& Rows() const { return rows_; }

    // The focused node, and the selected one (kNoRowNode when none).
    RowNode Focused() const;
    RowNode Selected() const;
    // Opens k's table, focuses k without a change notification, then
    // selects it (which notifies) and scrolls it to the middle of the view.
    void Select(RowNode k);
    // Opens or closes a table; opening shows as many of its children as fit.
    bool Toggle(RowNode k);
    // A node's text or picture changed.
    void Redraw(RowNode k);

    // Called when the selection changed, also to none.
    std::function<void()> onSelectionChange;

    // The parent's messages for the list; true when handled.
    bool OnNotify(const NMHDR* header, LRESULT& result);
    bool OnDrawItem(const DRAWITEMSTRUCT* draw);
    bool OnMeasureItem(MEASUREITEMSTRUCT* measure);
    // Moves and sizes the list, its columns fitted to the new width; see
    // the definition for what it redraws.
    void Place(const RECT& where);
    // The value column fills the width the name column leaves.
    void FitColumn();
    // Before the list first shows with rows: see the definition.
    void MeasureRows();

    int Scaled(int design) const { return MulDiv(design, static_cast<int>(dpi_), 96); }
    // Where in a row of node k the expand button lies, from the row's left.
    RECT ButtonRect(RowNode k, const RECT& row) const;

private:
    HWND MakeList(HWND parent, const RECT& where, int nameWidth);
    // The list's own procedure, first to hear what its header tells it.
    static LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM w, LPARAM l);
    // The value column's width beside a name column this wide.
    int ValueWidth(int nameWidth) const;
    // After the rows changed: the count, and the selection and focus kept
    // on the nodes they were on.
    void ShowRows(RowNode selected, RowNode focused);
    void SetFocusedRow(std::size_t row);
    int FocusedRow() const; // -1: none
    int SelectedRow() const;
    // Takes the states (LVIS_SELECTED, LVIS_FOCUSED) off the rows holding them.
    void ClearRowStates(UINT states);
    void DrawLines(HDC dc, RowNode k, const RECT& row) const;
    bool IsLastSibling(RowNode k) const;

    HWND list_ = nullptr;
    HWND parent_ = nullptr;
    int id_ = 0;
    UINT dpi_ = 96;
    const PictureStrip* pictures_ = nullptr;
    TreeColumns columns_;
    WNDPROC listProc_ = nullptr; // the list view's own, which ListProc passes on to
    const TreeListSource* source_ = nullptr;
    EntryRows<TreeListSource> rows_;
    // Selection changes the program makes while it moves rows about.
    bool quiet_ = false;
    int selectedHint_ = -1; // the row last told selected; see SelectedRow
    std::wstring text_;     // the text last handed out by callback
};

} // namespace velmoria::win32
