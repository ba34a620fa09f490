// TFormMain's find box over the bottom of the tree: made on its first
// opening, shown and hidden, and asked of the session's find request.

#include "session/EditorTexts.h"
#include "session/FindRequest.h"
#include "win32window/FormMainCommon.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace velmoria::win32 {

// Makes the three find controls hidden, at a small size that LayOut replaces when FindOpen shows
// them; it is called only from FindOpen, while findBox_ is still null.
void TFormMain::CreateFindBox() {
    HINSTANCE self = GetModuleHandleW(nullptr);
    // Hidden, and in tab order after the tree, as if made with it.
    HWND after = tree.Handle();
    auto child = [&](DWORD exStyle, const wchar_t* kind, const wchar_t* text, DWORD style, int id) {
        HWND made =
            CreateWindowExW(exStyle, kind, text, WS_CHILD | style, 0, 0, 10, 10, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), self, nullptr);
        // Each control goes just after the previous one in z-order, starting after the tree, so
        // Tab runs from the tree to the find box, then Values too, then the note.
        SetWindowPos(made, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        after = made;
        return made;
    };
    findBox_ = child(WS_EX_CLIENTEDGE, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kIdFindBox);
    findValues_ = child(0, L"BUTTON", L"&Values too", BS_AUTOCHECKBOX | WS_TABSTOP, kIdFindValues);
    findNote_ = child(0, L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE, kIdFindNote);
    SetWindowSubclass(findBox_, FindBoxProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

// The row is shown only when hidden. Every call focuses the box and selects its whole text, so
// typing replaces the last search.
void TFormMain::FindOpen() {
    if (findBox_ == nullptr) {
        CreateFindBox();
    }
    if (!findShown_) {
        findShown_ = true;
        for (HWND find : {findBox_, findValues_, findNote_}) {
            ShowWindow(find, SW_SHOW);
        }
        // PlacesFor reads findShown_, so it must be set first for this layout to take the find
        // row's height from the tree.
        LayOut();
    }
    SetFocus(findBox_);
    SendMessageW(findBox_, EM_SETSEL, 0, -1);
}

void TFormMain::FindClose() {
    if (!findShown_) {
        return;
    }
    findShown_ = false;
    for (HWND find : {findBox_, findValues_, findNote_}) {
        ShowWindow(find, SW_HIDE);
    }
    LayOut();
    // Focus goes back to the tree, as the hidden box can no longer hold it.
    SetFocus(tree.Handle());
}

void TFormMain::FindNext(bool forward) {
    Handle([&] { RunFind(forward ? FindDirection::Forward : FindDirection::Backward, true); });
}

void TFormMain::RunFind(FindDirection direction, bool again) {
    // Before the box is made, the search text is empty and Values too counts as unchecked.
    const std::wstring text = findBox_ != nullptr ? Text(findBox_) : std::wstring();
    FindRequest request;
    // The view points into text, which lives until AnswerFind has returned; a wchar_t is a UTF-16
    // unit on Windows.
    request.text = std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size());
    request.values =
        findValues_ != nullptr && SendMessageW(findValues_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    request.direction = direction;
    request.again = again;
    request.boxShown = findShown_;
    const FindAnswer answer = AnswerFind(doc_->Tree(), FocusedNode(), request);
    // An ignored request leaves the note and selection as they are; any other answer sets or
    // clears the note.
    if (answer.ignored) {
        return;
    }
    if (answer.openBox) {
        FindOpen();
    }
    SetWindowTextW(findNote_, answer.notFound ? Widen(kNotFoundNote).c_str() : L"");
    if (answer.found != kNoNode) {
        JumpTo(answer.found);
    }
}

LRESULT CALLBACK TFormMain::FindBoxProc(HWND box, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                        DWORD_PTR) {
    // Enter and Escape are the find box's own keys, not the dialog manager's.
    if (message == WM_GETDLGCODE) {
        // Asking for all keys keeps Enter and Escape from the dialog manager; their WM_CHAR is
        // then swallowed, so the edit control never handles them.
        return DefSubclassProc(box, message, w, l) | DLGC_WANTALLKEYS;
    }
    if (message == WM_CHAR && (w == L'\r' || w == 27)) {
        return 0;
    }
    return DefSubclassProc(box, message, w, l);
}

} // namespace velmoria::win32
