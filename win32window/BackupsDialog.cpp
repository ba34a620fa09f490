#include "win32window/BackupsDialog.h"

#include "win32window/WideText.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <string>
#include <vector>

namespace velmoria::win32 {
namespace {

// Posted to the dialog as it first shows, so that what runs then runs in
// its own loop with the dialog on the screen.
constexpr UINT kMsgShown = WM_APP + 1;

// Sizes in dialog units of the dialog font (8 points of MS Shell Dlg 2):
// about the Qt window's 640 by 320 pixels at 96 DPI.
constexpr short kWidth = 420;
constexpr short kHeight = 200;
constexpr short kMargin = 7;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr short kNoteHeight = 18;

// A dialog template as the dialog manager reads it: WORDs, each item on a
// DWORD boundary.
class DialogTemplate {
public:
    DialogTemplate(DWORD style, short width, short height, WORD items) {
        Put(style);
        Put(DWORD{0}); // extended style
        words_.push_back(items);
        for (short v : {short{0}, short{0}, width, height}) {
            words_.push_back(static_cast<WORD>(v));
        }
        words_.push_back(0); // no menu
        words_.push_back(0); // the dialog class
        PutText(L"");        // the caption, set with the question's title
        words_.push_back(8); // DS_SETFONT: its size in points and face
        PutText(L"MS Shell Dlg 2");
    }
    // A control of a predefined class (0x0080 button, 0x0081 edit), or of a
    // class named.
    void Item(DWORD style, DWORD exStyle, short x, short y, short w, short h, int id, WORD atom,
              const wchar_t* className, const wchar_t* text) {
        if (words_.size() % 2 != 0) {
            words_.push_back(0);
        }
        Put(WS_CHILD | WS_VISIBLE | style);
        Put(exStyle);
        for (short v : {x, y, w, h}) {
            words_.push_back(static_cast<WORD>(v));
        }
        words_.push_back(static_cast<WORD>(id));
        if (className == nullptr) {
            words_.push_back(0xFFFF);
            words_.push_back(atom);
        } else {
            PutText(className);
        }
        PutText(text);
        words_.push_back(0); // no creation data
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Put(DWORD v) {
        words_.push_back(LOWORD(v));
        words_.push_back(HIWORD(v));
    }
    void PutText(const wchar_t* text) {
        for (; *text != L'\0'; ++text) {
            words_.push_back(static_cast<WORD>(*text));
        }
        words_.push_back(0);
    }
    std::vector<WORD> words_; // new's alignment keeps the start on a DWORD
};

struct DialogState {
    const BackupListQuestion& question;
    const std::function<void(HWND)>& shown;
    BackupChoice choice;
    bool told = false; // shown has been posted
};

int SelectedRow(HWND dialog) {
    return static_cast<int>(SendDlgItemMessageW(dialog, kBackupsListId, LVM_GETNEXTITEM,
                                                static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void FillList(HWND list, const BackupListQuestion& question) {
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (std::size_t c = 0; c < question.headers.size(); ++c) {
        std::wstring header = Widen(question.headers[c]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_SUBITEM;
        column.pszText = header.data();
        column.iSubItem = static_cast<int>(c);
        SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    }
    for (std::size_t r = 0; r < question.rows.size(); ++r) {
        const std::vector<std::string>& texts = question.rows[r];
        for (std::size_t c = 0; c < texts.size() && c < question.headers.size(); ++c) {
            std::wstring text = Widen(texts[c]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(r);
            item.iSubItem = static_cast<int>(c);
            item.pszText = text.data();
            SendMessageW(list, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, r,
                         reinterpret_cast<LPARAM>(&item));
        }
    }
    // Each column as wide as its widest text or its header, whichever is
    // wider: Wine's LVSCW_AUTOSIZE_USEHEADER cuts a header wider than the
    // texts below it.
    for (std::size_t c = 0; c < question.headers.size(); ++c) {
        SendMessageW(list, LVM_SETCOLUMNWIDTH, c, LVSCW_AUTOSIZE);
        const std::wstring header = Widen(question.headers[c]);
        const auto texts = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, c, 0));
        // The header's text and the margins a header item keeps on each side.
        const int margin = 2 * GetSystemMetrics(SM_CXEDGE) * 3;
        const int headerWidth =
            static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                          reinterpret_cast<LPARAM>(header.c_str()))) +
            margin;
        SendMessageW(list, LVM_SETCOLUMNWIDTH, c, std::max(texts, headerWidth));
    }
}

void Restore(HWND dialog, DialogState& state) {
    const int row = SelectedRow(dialog);
    if (row < 0) {
        return; // nothing is restored unless the player picked a version
    }
    state.choice = {BackupChoice::Action::Restore, static_cast<std::size_t>(row)};
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, l);
        state = reinterpret_cast<DialogState*>(l);
        SetWindowTextW(dialog, Widen(state->question.title).c_str());
        SetDlgItemTextW(dialog, kBackupsNoteId, Widen(state->question.note).c_str());
        FillList(GetDlgItem(dialog, kBackupsListId), state->question);
        return TRUE; // the focus to the list, the first tab stop
    }
    case WM_SHOWWINDOW:
        // The dialog manager shows the dialog once its loop first waits.
        if (w != FALSE && state->shown && !state->told) {
            state->told = true;
            PostMessageW(dialog, kMsgShown, 0, 0);
        }
        return FALSE;
    case kMsgShown:
        state->shown(dialog);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(l);
        if (header->idFrom != kBackupsListId) {
            return FALSE;
        }
        if (header->code == LVN_ITEMCHANGED) {
            EnableWindow(GetDlgItem(dialog, kBackupsRestoreId), SelectedRow(dialog) >= 0);
        } else if (header->code == LVN_ITEMACTIVATE) {
            Restore(dialog, *state); // a double click on a version, as Restore
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(w) == kBackupsRestoreId && HIWORD(w) == BN_CLICKED) {
            Restore(dialog, *state);
        } else if (LOWORD(w) == IDCANCEL) {
            // Close, Escape and the close box.
            state->choice = {};
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

BackupChoice ShowBackupsDialog(HWND owner, const BackupListQuestion& question,
                               const std::function<void(HWND dialog)>& shown) {
    // The list's class, whoever shows the dialog first.
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&classes);

    const short inner = kWidth - 2 * kMargin;
    const short buttonsTop = kHeight - kMargin - kButtonHeight;
    const short listTop = kMargin + kNoteHeight + 3;
    DialogTemplate dialog(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION |
                              WS_SYSMENU,
                          kWidth, kHeight, 4);
    // The note is a read-only box without a frame: a path the player may
    // want to copy, wrapped when long.
    dialog.Item(ES_MULTILINE | ES_READONLY, 0, kMargin, kMargin, inner, kNoteHeight, kBackupsNoteId,
                0x0081, nullptr, L"");
    dialog.Item(WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                WS_EX_CLIENTEDGE, kMargin, listTop, inner,
                static_cast<short>(buttonsTop - 7 - listTop), kBackupsListId, 0, WC_LISTVIEWW, L"");
    // Close is the default: Enter never writes over the save.
    dialog.Item(WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 0,
                static_cast<short>(kWidth - kMargin - 2 * kButtonWidth - 4), buttonsTop,
                kButtonWidth, kButtonHeight, kBackupsRestoreId, 0x0080, nullptr, L"&Restore");
    dialog.Item(WS_TABSTOP | BS_DEFPUSHBUTTON, 0,
                static_cast<short>(kWidth - kMargin - kButtonWidth), buttonsTop, kButtonWidth,
                kButtonHeight, IDCANCEL, 0x0080, nullptr, L"Close");

    DialogState state{question, shown, {}, false};
    if (DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner, DialogProc,
                                reinterpret_cast<LPARAM>(&state)) == -1) {
        return {}; // the dialog could not be made: nothing is restored
    }
    return state.choice;
}

} // namespace velmoria::win32
