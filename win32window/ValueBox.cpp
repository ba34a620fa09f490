/*
 * Lets an edit control stand in for a value of any length. A value longer than kLongValue is kept
 * in long_, and the box shows only its start and its length, read-only and selected. Message
 * catches the control's paste, copy, cut, clear, delete, typed characters and undo, so each one
 * copies or replaces the whole kept value. Show is the only path that changes the box's text for a
 * kept value, and it raises showing_ so that text set by anyone else drops the kept value.
 * ReplaceAll stores the whole earlier value in before_ for one undo, and SetValue clears it.
 * Attach must be called before any of this runs.
 */
#include "win32window/ValueBox.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstring>

namespace velmoria::win32 {

// Returns empty when the clipboard has no Unicode text or cannot be opened.
std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) {
        return text;
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // The data may hold more than the text: it ends at its first NUL.
            const std::size_t most = GlobalSize(data) / sizeof(wchar_t);
            std::size_t length = 0;
            while (length < most && chars[length] != L'\0') {
                ++length;
            }
            text.assign(chars, length);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

bool SetClipboardText(HWND owner, const std::wstring& text) {
    // Room for the terminating NUL as well, so an empty text still allocates one character.
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (data == nullptr) {
        return false;
    }
    if (auto* chars = static_cast<wchar_t*>(GlobalLock(data))) {
        std::memcpy(chars, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(data);
    }
    if (!OpenClipboard(owner)) {
        GlobalFree(data);
        return false;
    }
    EmptyClipboard();
    // On success the clipboard owns the memory, so it is freed only when SetClipboardData fails.
    const bool set = SetClipboardData(CF_UNICODETEXT, data) != nullptr;
    CloseClipboard();
    if (!set) {
        GlobalFree(data);
    }
    return set;
}

void ValueBox::Attach(HWND edit) {
    edit_ = edit;
    // The object's address rides as the subclass data, which Proc casts back.
    SetWindowSubclass(edit_, Proc, 0, reinterpret_cast<DWORD_PTR>(this));
}

std::wstring ValueBox::BoxText() const {
    const int length = GetWindowTextLengthW(edit_);
    // GetWindowTextW counts the NUL in its buffer size; the string is then cut to the characters
    // it actually copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit_, text.data(), length + 1)));
    return text;
}

std::wstring ValueBox::Value() const {
    return holdsLong_ ? long_ : BoxText();
}

void ValueBox::SetValue(const std::wstring& value) {
    hasBefore_ = false;
    before_.clear();
    Show(value);
}

void ValueBox::Show(const std::wstring& value) {
    showing_ = true;
    // For example, a 2,000,000-character value shows its first 200 characters followed by "…
    // (2000000 characters)", all selected.
    if (value.size() > kLongValue) {
        long_ = value;
        holdsLong_ = true;
        SendMessageW(edit_, EM_SETREADONLY, TRUE, 0);
        const std::wstring shown = value.substr(0, kShownStart) + L"\u2026 (" +
                                   std::to_wstring(value.size()) + L" characters)";
        SetWindowTextW(edit_, shown.c_str());
        SendMessageW(edit_, EM_SETSEL, 0, -1);
    } else {
        holdsLong_ = false;
        long_.clear();
        SendMessageW(edit_, EM_SETREADONLY, FALSE, 0);
        SetWindowTextW(edit_, value.c_str());
    }
    // The control's own undo must not bring back the text it showed before; undo across whole
    // replacements goes through before_.
    SendMessageW(edit_, EM_EMPTYUNDOBUFFER, 0, 0);
    showing_ = false;
}

void ValueBox::ReplaceAll(const std::wstring& value) {
    // Read before Show overwrites the box, giving exactly one level of undo.
    before_ = Value();
    hasBefore_ = true;
    Show(value);
}

void ValueBox::CopyAll() const {
    SetClipboardText(edit_, long_);
}

bool ValueBox::PastesLong(const std::wstring& pasted) const {
    if (holdsLong_) {
        return true;
    }
    DWORD from = 0;
    DWORD to = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    // Characters that survive the paste are the box's length minus the selection. For example,
    // 1,048,000 characters with nothing selected plus a 1,000-character paste gives 1,049,000,
    // which exceeds 1,048,576, so the paste is kept apart.
    const std::size_t kept = static_cast<std::size_t>(GetWindowTextLengthW(edit_)) - (to - from);
    return kept + pasted.size() > kLongValue;
}

void ValueBox::Paste() {
    const std::wstring pasted = ClipboardText(edit_);
    if (holdsLong_) {
        ReplaceAll(pasted);
        return;
    }
    // The edit control would lay the whole line out and keep it for its
    // undo; the result is held as a long value instead.
    DWORD from = 0;
    DWORD to = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    std::wstring value = BoxText();
    // from and to are the selection, so this builds the text the control would have held after the
    // paste.
    value.replace(from, to - from, pasted);
    ReplaceAll(value);
}

LRESULT ValueBox::Message(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_SETTEXT:
        // Text set on the box by others is the value from then on.
        if (!showing_ && holdsLong_) {
            holdsLong_ = false;
            long_.clear();
            SendMessageW(edit_, EM_SETREADONLY, FALSE, 0);
        }
        break;
    case WM_PASTE:
        // A box made read-only by others refuses pastes; one that is read-only only because it
        // holds a long value still takes them.
        if (GetWindowLongPtrW(edit_, GWL_STYLE) & ES_READONLY && !holdsLong_) {
            return 0;
        }
        if (PastesLong(ClipboardText(edit_))) {
            Paste();
            return 0;
        }
        break;
    case WM_UNDO:
    case EM_UNDO:
        // The control's own undo runs first while it has one; only once it has none, or while a
        // long value is held, does before_ come back.
        if (hasBefore_ && (holdsLong_ || SendMessageW(edit_, EM_CANUNDO, 0, 0) == FALSE)) {
            // A copy is needed because SetValue clears before_.
            const std::wstring back = before_;
            SetValue(back);
            return TRUE;
        }
        break;
    case WM_COPY:
        if (holdsLong_) {
            CopyAll();
            return 0;
        }
        break;
    case WM_CUT:
        if (holdsLong_) {
            CopyAll();
            ReplaceAll(std::wstring());
            return 0;
        }
        break;
    case WM_CLEAR:
        if (holdsLong_) {
            ReplaceAll(std::wstring());
            return 0;
        }
        break;
    case WM_KEYDOWN:
        if (holdsLong_ && w == VK_DELETE) {
            ReplaceAll(std::wstring());
            return 0;
        }
        break;
    case WM_CHAR:
        // The control keys' characters: a read-only box would ignore them.
        switch (w) {
        case 0x03: // Ctrl+C
            SendMessageW(edit_, WM_COPY, 0, 0);
            return 0;
        case 0x18: // Ctrl+X
            if (holdsLong_) {
                SendMessageW(edit_, WM_CUT, 0, 0);
                return 0;
            }
            break;
        case 0x16: // Ctrl+V
            SendMessageW(edit_, WM_PASTE, 0, 0);
            return 0;
        case 0x1A: // Ctrl+Z
            SendMessageW(edit_, WM_UNDO, 0, 0);
            return 0;
        case 0x08: // Backspace
            if (holdsLong_) {
                ReplaceAll(std::wstring());
                return 0;
            }
            break;
        default:
            // A printable character, not DEL, replaces the whole long value with itself.
            if (holdsLong_ && w >= 0x20 && w != 0x7F) {
                ReplaceAll(std::wstring(1, static_cast<wchar_t>(w)));
                return 0;
            }
            break;
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(edit_, message, w, l);
}

LRESULT CALLBACK ValueBox::Proc(HWND edit, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                DWORD_PTR self) {
    auto* box = reinterpret_cast<ValueBox*>(self);
    // Messages for a window this object is not attached to go straight to the default handling.
    if (box == nullptr || box->edit_ != edit) {
        return DefSubclassProc(edit, message, w, l);
    }
    return box->Message(message, w, l);
}

} // namespace velmoria::win32
