// TFormMain's messages: the keys taken from the loop, the controls'
// notifications to their handlers, the window's own messages, and the
// procedures of the window, its panel and the buttons.

#include "win32window/DpiCalls.h"
#include "win32window/FormMainCommon.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace velmoria::win32 {
namespace {

bool KeyDown(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

bool TFormMain::PreTranslate(MSG& message) {
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) {
        return false;
    }
    if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
        const bool control = KeyDown(VK_CONTROL);
        const bool shift = KeyDown(VK_SHIFT);
        const HWND focus = GetFocus();
        // A focused box takes its own undo keys first.
        const bool inBox = focus == EditData || focus == EditFileName || focus == findBox_;
        const auto key = static_cast<int>(message.wParam);
        if (control && key == 'O') {
            btnOpenClick();
            return true;
        }
        if (control && key == 'S') {
            btnSaveClick();
            return true;
        }
        if (control && key == 'F') {
            FindOpen();
            return true;
        }
        if (control && !inBox && key == 'Z') {
            shift ? Redo() : Undo();
            return true;
        }
        if (control && !inBox && key == 'Y') {
            Redo();
            return true;
        }
        if (key == VK_F3) {
            FindNext(!shift);
            return true;
        }
        if (focus == findBox_ && key == VK_RETURN) {
            FindNext(!shift);
            return true;
        }
        // Escape closes the find box from its check box too, as in the Qt
        // window: a click on "Values too" moves the focus there.
        if (findShown_ && (focus == findBox_ || focus == findValues_) && key == VK_ESCAPE) {
            FindClose();
            return true;
        }
    }
    return IsDialogMessageW(window_, &message) != FALSE;
}

bool TFormMain::Command(int id, int code) {
    if (filling_) {
        return true;
    }
    switch (id) {
    case kIdOpen:
        if (code == BN_CLICKED) {
            btnOpenClick();
        }
        return true;
    case kIdSave:
        if (code == BN_CLICKED) {
            btnSaveClick();
        }
        return true;
    case kIdBackups:
        if (code == BN_CLICKED) {
            btnBackupsClick();
        }
        return true;
    case kIdEditData:
    case kIdEditFileName:
        // Only the focus moving to another control of this window counts as
        // leaving the box; another program taking it does not.
        if (code == EN_KILLFOCUS && GetFocus() != nullptr && IsChild(window_, GetFocus())) {
            id == kIdEditData ? EditDataExit() : EditFileNameExit();
        }
        return true;
    case kIdComboBoxLevel:
    case kIdComboBoxTasks: {
        HWND combo = id == kIdComboBoxLevel ? ComboBoxLevel : comboboxTasks;
        // A choice is made when the open list is left with one, or when
        // the keys change the closed box; moving through the open list is none.
        const bool chosen =
            code == CBN_SELENDOK ||
            (code == CBN_SELCHANGE && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == FALSE);
        if (chosen) {
            id == kIdComboBoxLevel ? ComboBoxLevelChange() : comboboxTasksChange();
        } else if (code == CBN_DROPDOWN) {
            id == kIdComboBoxLevel ? ComboBoxLevelDropDown() : comboboxTasksDropDown();
        }
        return true;
    }
    case kIdFindBox:
        if (code == EN_CHANGE) {
            Handle([&] { RunFind(FindDirection::Forward, false); });
        }
        return true;
    case kIdFindValues:
        if (code == BN_CLICKED) {
            Handle([&] { RunFind(FindDirection::Forward, false); });
        }
        return true;
    default:
        return false;
    }
}

LRESULT TFormMain::Message(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_COMMAND:
        if (l != 0 && Command(LOWORD(w), HIWORD(w))) {
            return 0;
        }
        break;
    case WM_NOTIFY: {
        LRESULT result = 0;
        const auto* header = reinterpret_cast<const NMHDR*>(l);
        if (tree.OnNotify(header, result) || MemoLog.OnNotify(header, result)) {
            return result;
        }
        break;
    }
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        if (tree.OnMeasureItem(measure)) {
            return TRUE;
        }
        if (measure->CtlType == ODT_COMBOBOX) {
            measure->itemHeight = static_cast<UINT>(MulDiv(16, static_cast<int>(dpi_), 96));
            return TRUE;
        }
        break;
    }
    case WM_DRAWITEM: {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
        if (tree.OnDrawItem(draw)) {
            return TRUE;
        }
        if (draw->hwndItem == comboboxTasks) {
            // A task whose entry the open save lacks is shown greyed.
            const int item = static_cast<int>(draw->itemID);
            const bool selected = (draw->itemState & ODS_SELECTED) != 0;
            const bool inSave = item < 0 || tasks_.InSave(session_, static_cast<std::size_t>(item));
            const bool enabled = (draw->itemState & ODS_DISABLED) == 0 && inSave;
            FillRect(draw->hDC, &draw->rcItem,
                     GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
            if (item >= 0) {
                const auto length =
                    static_cast<int>(SendMessageW(comboboxTasks, CB_GETLBTEXTLEN, item, 0));
                std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
                SendMessageW(comboboxTasks, CB_GETLBTEXT, item,
                             reinterpret_cast<LPARAM>(text.data()));
                SetBkMode(draw->hDC, TRANSPARENT);
                SetTextColor(draw->hDC, GetSysColor(!enabled   ? COLOR_GRAYTEXT
                                                    : selected ? COLOR_HIGHLIGHTTEXT
                                                               : COLOR_WINDOWTEXT));
                RECT at = draw->rcItem;
                at.left += MulDiv(2, static_cast<int>(dpi_), 96);
                DrawTextW(draw->hDC, text.c_str(), length, &at,
                          DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            }
            if ((draw->itemState & ODS_FOCUS) != 0) {
                DrawFocusRect(draw->hDC, &draw->rcItem);
            }
            return TRUE;
        }
        break;
    }
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(w) == MemoLog.Handle()) {
            MemoLog.ShowMenu(POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))});
            return 0;
        }
        break;
    case WM_DROPFILES:
        OpenDropped(reinterpret_cast<HDROP>(w));
        return 0;
    case kMsgDiskChanged:
        // Writes come in bursts (a temporary file, its rename): one look at the end.
        SetTimer(window, kTimerDiskSettle, static_cast<UINT>(kDiskSettle.count()), nullptr);
        return 0;
    case WM_TIMER:
        if (w == kTimerDiskSettle) {
            KillTimer(window, kTimerDiskSettle);
            fileWatcherChange();
            return 0;
        }
        break;
    case WM_SIZE:
        // A window's first showing sends one more at the size it has: its
        // controls are in place already, and placing them again costs a
        // second layout of each.
        if (LOWORD(l) != laidOut_.cx || HIWORD(l) != laidOut_.cy) {
            LayOut();
        }
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(l);
        limits->ptMinTrackSize.x = MulDiv(kDesignMinWidth, static_cast<int>(dpi_), 96);
        limits->ptMinTrackSize.y = MulDiv(kDesignMinHeight, static_cast<int>(dpi_), 96);
        return 0;
    }
    case WM_DPICHANGED: {
        ApplyDpi(HIWORD(w));
        const auto* suggested = reinterpret_cast<const RECT*>(l);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_CLOSE:
        if (FormClose()) {
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY:
        // The program's one window: its loop ends with it.
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, w, l);
}

LRESULT CALLBACK TFormMain::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        auto* form = static_cast<TFormMain*>(create->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TFormMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcW(window, message, w, l);
    }
    return form->Message(window, message, w, l);
}

LRESULT CALLBACK TFormMain::PanelProc(HWND panel, UINT message, WPARAM w, LPARAM l) {
    // The panel only holds the controls; what they tell goes to the window.
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CONTEXTMENU:
        if (HWND parent = GetParent(panel)) {
            return SendMessageW(parent, message, w, l);
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(panel, message, w, l);
}

LRESULT CALLBACK TFormMain::ButtonProc(HWND button, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                       DWORD_PTR) {
    // A click leaves the focus where it was, as the Qt window's buttons do.
    if (message == WM_SETFOCUS && w != 0 && IsWindow(reinterpret_cast<HWND>(w))) {
        SetFocus(reinterpret_cast<HWND>(w));
        return 0;
    }
    return DefSubclassProc(button, message, w, l);
}

} // namespace velmoria::win32
