#include "win32window/TreeList.h"

#include <algorithm>
#include <cwchar>
#include <utility>

namespace velmoria::win32 {
namespace {

constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA |
                             LVS_OWNERDRAWFIXED | LVS_NOSORTHEADER | LVS_SINGLESEL |
                             LVS_SHOWSELALWAYS;

void DottedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    // Every other pixel on one grid across rows, so lines join from row to row.
    if (x0 == x1) {
        for (int y = std::min(y0, y1); y < std::max(y0, y1); ++y) {
            if (((x0 + y) & 1) == 0) {
                SetPixel(dc, x0, y, colour);
            }
        }
    } else {
        for (int x = std::min(x0, x1); x < std::max(x0, x1); ++x) {
            if (((x + y0) & 1) == 0) {
                SetPixel(dc, x, y0, colour);
            }
        }
    }
}

} // namespace

HWND TreeList::Create(HWND parent, int id, UINT dpi, const RECT& where) {
    parent_ = parent;
    id_ = id;
    dpi_ = dpi;
    list_ = MakeList(parent, where, Scaled(columns_.nameDesignWidth));
    return list_;
}

int TreeList::ValueWidth(int nameWidth) const {
    RECT client{};
    GetClientRect(list_, &client);
    return std::max<int>(Scaled(kDesignMinValueWidth), client.right - client.left - nameWidth);
}

HWND TreeList::MakeList(HWND parent, const RECT& where, int nameWidth) {
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", kListStyle, where.left,
                                where.top, where.right - where.left, where.bottom - where.top,
                                parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                                GetModuleHandleW(nullptr), nullptr);
    if (list == nullptr) {
        return nullptr;
    }
    // The header tells the list, not its parent (Wine's list passes none of
    // it on), so the list's own procedure hears it first; see ListProc.
    SetWindowLongPtrW(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    listProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeList::ListProc)));
    RECT client{};
    GetClientRect(list, &client);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    // Both columns at once, at their widths: each later change is a layout
    // of the list under Wine.
    const int valueWidth =
        std::max<int>(Scaled(kDesignMinValueWidth), client.right - client.left - nameWidth);
    for (const int at : {kNameColumn, kValueColumn}) {
        std::wstring& header = at == kNameColumn ? columns_.nameHeader : columns_.valueHeader;
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = at == kNameColumn ? nameWidth : valueWidth;
        column.pszText = header.data();
        column.iSubItem = at;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(at),
                     reinterpret_cast<LPARAM>(&column));
    }
    if (rows_.Count() != 0) {
        SendMessageW(list, LVM_SETITEMCOUNT, rows_.Count(), LVSICF_NOSCROLL);
    }
    return list;
}

LRESULT CALLBACK TreeList::ListProc(HWND list, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<TreeList*>(GetWindowLongPtrW(list, GWLP_USERDATA));
    const WNDPROC own = self->listProc_;
    if (message != WM_NOTIFY) {
        return CallWindowProcW(own, list, message, w, l);
    }
    const auto* header = reinterpret_cast<const NMHDR*>(l);
    if (header->hwndFrom !=
        reinterpret_cast<HWND>(CallWindowProcW(own, list, LVM_GETHEADER, 0, 0))) {
        return CallWindowProcW(own, list, message, w, l);
    }
    switch (header->code) {
    case HDN_DIVIDERDBLCLICKW:
        // The list would size the column to its widest text, asking every
        // row for it: seconds at ten million entries.
        return 0;
    case HDN_ITEMCHANGEDW: {
        const LRESULT result = CallWindowProcW(own, list, message, w, l);
        // The player moved the divider: the value column fills the rest again.
        if (reinterpret_cast<const NMHEADERW*>(header)->iItem == kNameColumn &&
            list == self->list_) {
            self->FitColumn();
        }
        return result;
    }
    default:
        return CallWindowProcW(own, list, message, w, l);
    }
}

void TreeList::MeasureRows() {
    // Wine's list measures its rows on the first paint that has any, and
    // then sets its scroll bar again, drawing it on the screen twice at a
    // few milliseconds each. A paint into a picture of one pixel while the
    // list is hidden does the measuring with nothing on the screen; on
    // Windows it is the drawing of one row.
    if (list_ == nullptr || rows_.Count() == 0 || IsWindowVisible(list_)) {
        return;
    }
    HDC screen = GetDC(list_);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP pixel = CreateCompatibleBitmap(screen, 1, 1);
    const HGDIOBJ kept = SelectObject(memory, pixel);
    SendMessageW(list_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    SelectObject(memory, kept);
    DeleteObject(pixel);
    DeleteDC(memory);
    ReleaseDC(list_, screen);
}

void TreeList::SetDpi(UINT dpi) {
    if (dpi == dpi_ || list_ == nullptr) {
        dpi_ = dpi;
        return;
    }
    const RowNode selected = Selected();
    const RowNode focused = Focused();
    const int top = static_cast<int>(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0));
    RECT where{};
    GetWindowRect(list_, &where);
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&where), 2);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0));
    const bool hadFocus = GetFocus() == list_;
    // The name column as wide as the player left it, at the new scale.
    const int nameWidth =
        MulDiv(static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, kNameColumn, 0)),
               static_cast<int>(dpi), static_cast<int>(dpi_));
    HWND old = list_;
    dpi_ = dpi;
    // The new list takes the old one's place in the tab order.
    list_ = MakeList(parent_, where, nameWidth);
    SetWindowPos(list_, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    quiet_ = true;
    DestroyWindow(old);
    quiet_ = false;
    SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    ShowRows(selected, focused);
    if (top > 0) {
        SendMessageW(list_, LVM_ENSUREVISIBLE, rows_.Count() - 1, FALSE);
        SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(top), FALSE);
    }
    if (hadFocus) {
        SetFocus(list_);
    }
    FitColumn();
}

void TreeList::ClearRowStates(UINT states) {
    // One row at most holds each (single selection). Clearing every row
    // instead visits all of them: a second at a million top-level entries.
    for (const UINT state : {LVIS_SELECTED, LVIS_FOCUSED}) {
        if ((states & state) == 0) {
            continue;
        }
        const int row = state == LVIS_SELECTED ? SelectedRow() : FocusedRow();
        if (row >= 0) {
            LVITEMW none{};
            none.stateMask = state;
            SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(&none));
        }
    }
}

void TreeList::SetSource(const TreeListSource* source) {
    source_ = source;
    quiet_ = true;
    // The old rows go first, so the list asks nothing of a tree that is gone.
    ClearRowStates(LVIS_SELECTED | LVIS_FOCUSED);
    // Drawing off meanwhile: the list then shows its new scroll bar once,
    // with the rows, instead of redrawing at each count. A list not on the
    // screen draws nothing anyway (a save named at start opens before the
    // window shows), and turning drawing off and on costs a repaint of its
    // own under Wine.
    const bool shown = IsWindowVisible(list_) != FALSE;
    if (shown) {
        SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    }
    // A count set is a layout and scroll bar of the list's under Wine, so
    // one that changes nothing is not set: an empty list has no rows to let go.
    rows_.Reset(nullptr);
    if (SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0) != 0) {
        SendMessageW(list_, LVM_SETITEMCOUNT, 0, 0);
    }
    rows_.Reset(source);
    if (rows_.Count() != 0) {
        SendMessageW(list_, LVM_SETITEMCOUNT, rows_.Count(), 0);
    }
    if (shown) {
        SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    }
    quiet_ = false;
    FitColumn();
    InvalidateRect(list_, nullptr, TRUE);
}

int TreeList::FocusedRow() const {
    return static_cast<int>(
        SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

int TreeList::SelectedRow() const {
    // Wine's list finds its selected row by asking each row in turn from the
    // first: tens of milliseconds at a million rows, at every call. The row
    // last seen selected and the focused row are asked first; with one
    // selection at most, a row found selected is the one. A hint is only
    // ever a row to ask, so a stale one costs the search and nothing else.
    const auto count = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
    for (const int row : {selectedHint_, FocusedRow()}) {
        if (row >= 0 && row < count &&
            (SendMessageW(list_, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
             LVIS_SELECTED) != 0) {
            return row;
        }
    }
    if (SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0) == 0) {
        return -1;
    }
    return static_cast<int>(
        SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

RowNode TreeList::Focused() const {
    const int row = FocusedRow();
    return row < 0 ? kNoRowNode : rows_.NodeAt(static_cast<std::size_t>(row));
}

RowNode TreeList::Selected() const {
    const int row = SelectedRow();
    return row < 0 ? kNoRowNode : rows_.NodeAt(static_cast<std::size_t>(row));
}

void TreeList::SetFocusedRow(std::size_t row) {
    LVITEMW state{};
    state.stateMask = LVIS_FOCUSED;
    state.state = LVIS_FOCUSED;
    SendMessageW(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
}

void TreeList::ShowRows(RowNode selected, RowNode focused) {
    quiet_ = true;
    ClearRowStates(LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(list_, LVM_SETITEMCOUNT, rows_.Count(), LVSICF_NOSCROLL);
    if (const std::size_t row = focused == kNoRowNode ? kNoRow : rows_.RowOf(focused);
        row != kNoRow) {
        SetFocusedRow(row);
    }
    if (const std::size_t row = selected == kNoRowNode ? kNoRow : rows_.RowOf(selected);
        row != kNoRow) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageW(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    }
    quiet_ = false;
    FitColumn();
    InvalidateRect(list_, nullptr, TRUE);
}

bool TreeList::Toggle(RowNode k) {
    if (source_ == nullptr) {
        return false;
    }
    RowNode selected = Selected();
    RowNode focused = Focused();
    const bool opening = !rows_.IsExpanded(k);
    if (!rows_.Toggle(k)) {
        return false;
    }
    // Closing a table that holds the selection moves it to the table.
    const bool moved = selected != kNoRowNode && rows_.RowOf(selected) == kNoRow;
    if (moved) {
        selected = k;
    }
    if (focused != kNoRowNode && rows_.RowOf(focused) == kNoRow) {
        focused = k;
    }
    ShowRows(selected, focused);
    if (opening) {
        const std::size_t row = rows_.RowOf(k);
        SendMessageW(list_, LVM_ENSUREVISIBLE, row + source_->ChildCount(k), FALSE);
        SendMessageW(list_, LVM_ENSUREVISIBLE, row, FALSE);
    }
    if (moved && onSelectionChange) {
        onSelectionChange();
    }
    return true;
}

void TreeList::Select(RowNode k) {
    if (source_ == nullptr) {
        return;
    }
    const std::size_t before = rows_.Count();
    const RowNode selected = Selected();
    const std::size_t row = rows_.Reveal(k);
    if (row == kNoRow) {
        return;
    }
    if (rows_.Count() != before) {
        ShowRows(selected, kNoRowNode);
    }
    quiet_ = true;
    ClearRowStates(LVIS_SELECTED);
    SetFocusedRow(row);
    quiet_ = false;
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageW(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    // In the middle of the view, as far as the ends allow; rows only, never across.
    SendMessageW(list_, LVM_ENSUREVISIBLE, row, FALSE);
    const int top = static_cast<int>(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0));
    const int page = static_cast<int>(SendMessageW(list_, LVM_GETCOUNTPERPAGE, 0, 0));
    const int wanted = std::max(0, static_cast<int>(row) - page / 2);
    RECT first{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(top),
                 reinterpret_cast<LPARAM>(&first));
    const int height = std::max(1, static_cast<int>(first.bottom - first.top));
    if (wanted != top) {
        SendMessageW(list_, LVM_SCROLL, 0, static_cast<LPARAM>((wanted - top) * height));
    }
}

void TreeList::Redraw(RowNode k) {
    const std::size_t row = rows_.RowOf(k);
    if (row != kNoRow) {
        SendMessageW(list_, LVM_REDRAWITEMS, row, row);
    }
}

void TreeList::Place(const RECT& where) {
    // A resize keeps the bits of the list that stay in view and paints only
    // the part it uncovers. But a list made taller with its last row in
    // view scrolls back to fill itself, and Wine's list then shows its rows
    // from a new top without drawing them there: every kept row would show
    // the row that was there before. Only then is the whole list redrawn;
    // a resize that keeps the top row paints no more than it uncovers.
    const auto top = SendMessageW(list_, LVM_GETTOPINDEX, 0, 0);
    MoveWindow(list_, where.left, where.top, where.right - where.left, where.bottom - where.top,
               TRUE);
    FitColumn();
    if (SendMessageW(list_, LVM_GETTOPINDEX, 0, 0) != top) {
        InvalidateRect(list_, nullptr, TRUE);
    }
}

void TreeList::FitColumn() {
    // Also after each change of the row count: the vertical scroll bar
    // comes and goes with it, and the column would reach under it, giving
    // the list a horizontal one too.
    const int width =
        ValueWidth(static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, kNameColumn, 0)));
    if (SendMessageW(list_, LVM_GETCOLUMNWIDTH, kValueColumn, 0) != width) {
        SendMessageW(list_, LVM_SETCOLUMNWIDTH, kValueColumn, width);
    }
}

RECT TreeList::ButtonRect(RowNode k, const RECT& row) const {
    const int level = rows_.IsTopLevel(k) ? 0 : 1;
    const int indent = Scaled(kDesignIndent);
    const int box = Scaled(9) | 1; // odd, so the sign sits in the middle
    const int cx = row.left + level * indent + indent / 2;
    const int cy = (row.top + row.bottom) / 2;
    return RECT{cx - box / 2, cy - box / 2, cx + box / 2 + 1, cy + box / 2 + 1};
}

bool TreeList::IsLastSibling(RowNode k) const {
    const RowNode parent = source_->Parent(k);
    if (parent == kNoRowNode) {
        return source_->TopLevelNodes().back() == k;
    }
    return k == parent + source_->ChildCount(parent);
}

void TreeList::DrawLines(HDC dc, RowNode k, const RECT& row) const {
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    const int indent = Scaled(kDesignIndent);
    const int middle = (row.top + row.bottom) / 2;
    const RowNode parent = source_->Parent(k);
    const int level = parent == kNoRowNode ? 0 : 1;
    if (level == 1 && !IsLastSibling(parent)) {
        const int x = row.left + indent / 2;
        DottedLine(dc, x, row.top, x, row.bottom, grey);
    }
    const int x = row.left + level * indent + indent / 2;
    const bool first = level == 0 && source_->TopLevelNodes().front() == k;
    DottedLine(dc, x, first ? middle : row.top, x, IsLastSibling(k) ? middle : row.bottom, grey);
    DottedLine(dc, x, middle, row.left + (level + 1) * indent, middle, grey);
}

bool TreeList::OnMeasureItem(MEASUREITEMSTRUCT* measure) {
    if (measure->CtlType != ODT_LISTVIEW || measure->CtlID != static_cast<UINT>(id_)) {
        return false;
    }
    measure->itemHeight = static_cast<UINT>(Scaled(kDesignRowHeight));
    return true;
}

bool TreeList::OnDrawItem(const DRAWITEMSTRUCT* draw) {
    if (draw->CtlType != ODT_LISTVIEW || draw->hwndItem != list_ || source_ == nullptr) {
        return false;
    }
    const RowNode k = rows_.NodeAt(draw->itemID);
    if (k == kNoRowNode) {
        return true;
    }
    HDC dc = draw->hDC;
    RECT row = draw->rcItem;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    const bool active = GetFocus() == list_;
    const int back = selected ? (active ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : COLOR_WINDOW;
    const int fore = selected ? (active ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT) : COLOR_WINDOWTEXT;
    FillRect(dc, &row, GetSysColorBrush(back));
    DrawLines(dc, k, row);

    const int level = rows_.IsTopLevel(k) ? 0 : 1;
    const int indent = Scaled(kDesignIndent);
    if (rows_.HasChildren(k)) {
        const RECT box = ButtonRect(k, row);
        FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(dc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
        const int cx = (box.left + box.right) / 2;
        const int cy = (box.top + box.bottom) / 2;
        const int arm = (box.right - box.left) / 2 - Scaled(2);
        RECT across{cx - arm, cy, cx + arm + 1, cy + 1};
        FillRect(dc, &across, GetSysColorBrush(COLOR_WINDOWTEXT));
        if (!rows_.IsExpanded(k)) {
            RECT down{cx, cy - arm, cx + 1, cy + arm + 1};
            FillRect(dc, &down, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
    }
    int x = row.left + (level + 1) * indent;
    const int picture = Scaled(kDesignPicture);
    if (pictures_ != nullptr) {
        pictures_->Draw(dc, source_->Picture(k), x, (row.top + row.bottom - picture) / 2);
    }
    x += picture + Scaled(3);
    // The row spans both columns, scrolled sideways with them.
    const int nameRight =
        row.left + static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, kNameColumn, 0));
    const int valueRight =
        nameRight + static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, kValueColumn, 0));
    const int padding = Scaled(4);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(fore));
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    const std::wstring text = source_->Text(k);
    RECT textRect{x, row.top, std::max(x, nameRight - padding), row.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(std::min<std::size_t>(text.size(), 4096)),
              &textRect, format);
    // Asked for only where the column has room to show it.
    if (RECT valueRect{nameRight + padding, row.top, valueRight, row.bottom};
        valueRect.right > valueRect.left) {
        const std::wstring value = source_->ValueText(k);
        DrawTextW(dc, value.c_str(), static_cast<int>(value.size()), &valueRect, format);
    }
    if ((draw->itemState & ODS_FOCUS) != 0 && active) {
        DrawFocusRect(dc, &row);
    }
    return true;
}

bool TreeList::OnNotify(const NMHDR* header, LRESULT& result) {
    if (header->hwndFrom != list_ || list_ == nullptr) {
        return false;
    }
    result = 0;
    switch (header->code) {
    case LVN_GETDISPINFOW: {
        auto* info = const_cast<NMLVDISPINFOW*>(reinterpret_cast<const NMLVDISPINFOW*>(header));
        const RowNode k = rows_.NodeAt(static_cast<std::size_t>(info->item.iItem));
        if (k == kNoRowNode || source_ == nullptr) {
            return true;
        }
        const bool name = info->item.iSubItem == kNameColumn;
        if ((info->item.mask & LVIF_TEXT) != 0 && info->item.pszText != nullptr &&
            info->item.cchTextMax > 0) {
            text_ = name ? source_->Text(k) : source_->ValueText(k);
            const std::size_t n =
                std::min(text_.size(), static_cast<std::size_t>(info->item.cchTextMax - 1));
            std::wmemcpy(info->item.pszText, text_.data(), n);
            info->item.pszText[n] = L'\0';
        }
        if ((info->item.mask & LVIF_IMAGE) != 0 && name) {
            info->item.iImage = source_->Picture(k);
        }
        if ((info->item.mask & LVIF_INDENT) != 0 && name) {
            info->item.iIndent = rows_.IsTopLevel(k) ? 0 : 1;
        }
        return true;
    }
    case LVN_ODFINDITEMW:
        result = -1; // no typing to find: Ctrl+F does that
        return true;
    case LVN_ITEMCHANGED: {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        if (change->iItem >= 0 && (change->uChanged & LVIF_STATE) != 0 &&
            (change->uNewState & LVIS_SELECTED) != 0) {
            selectedHint_ = change->iItem;
        }
        const bool selection =
            change->iItem < 0 || ((change->uChanged & LVIF_STATE) != 0 &&
                                  ((change->uOldState ^ change->uNewState) & LVIS_SELECTED) != 0);
        if (selection && !quiet_ && onSelectionChange) {
            onSelectionChange();
        }
        return true;
    }
    case NM_CLICK: {
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
        if (click->iItem < 0) {
            return true;
        }
        const RowNode k = rows_.NodeAt(static_cast<std::size_t>(click->iItem));
        RECT row{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(click->iItem),
                     reinterpret_cast<LPARAM>(&row));
        RECT box = ButtonRect(k, row);
        InflateRect(&box, Scaled(2), Scaled(2));
        if (k != kNoRowNode && rows_.HasChildren(k) && PtInRect(&box, click->ptAction)) {
            Toggle(k);
        }
        return true;
    }
    case NM_DBLCLK: {
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
        if (click->iItem >= 0) {
            Toggle(rows_.NodeAt(static_cast<std::size_t>(click->iItem)));
        }
        return true;
    }
    case LVN_KEYDOWN: {
        const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
        const RowNode k = Focused();
        if (k == kNoRowNode) {
            return true;
        }
        if ((key->wVKey == VK_RIGHT || key->wVKey == VK_ADD) && !rows_.IsExpanded(k)) {
            Toggle(k);
        } else if (key->wVKey == VK_LEFT || key->wVKey == VK_SUBTRACT) {
            if (rows_.IsExpanded(k)) {
                Toggle(k);
            } else if (!rows_.IsTopLevel(k) && key->wVKey == VK_LEFT) {
                Select(source_->Parent(k));
            }
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace velmoria::win32
