#pragma once
// The value box on Windows. An edit control lays out its whole text at every
// change and paint, so a value of millions of characters would freeze the
// window, as it would the Qt window's line box (window/ValueBox.h). Such a
// value is held here instead, and the box shows its start as one selected
// whole: typing, pasting or deleting replaces all of it, copying copies all
// of it, and undo brings back what it replaced. Shorter values are edited in
// the box as in any edit control.

// clang-format off
#include <windows.h>
// clang-format on

#include <cstddef>
#include <string>

namespace velmoria::win32 {

class ValueBox {
public:
    // Values longer than this are held apart from the box.
    static constexpr std::size_t kLongValue = std::size_t{1} << 20;
    // How much of a long value the box shows.
    static constexpr std::size_t kShownStart = 200;

    // Takes over the edit control's messages for as long as it lives.
    void Attach(HWND edit);
    HWND Handle() const { return edit_; }

    // The value as the player has it: the box's text, or the long value.
    std::wstring Value() const;
    // Shows a value anew, as selecting an entry does; no undo goes back past it.
    void SetValue(const std::wstring& value);
    bool HoldsLongValue() const { return holdsLong_; }

private:
    static LRESULT CALLBACK Proc(HWND edit, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                 DWORD_PTR self);
    LRESULT Message(UINT message, WPARAM w, LPARAM l);
    // The paste would make or replace a long value; others are the box's own.
    bool PastesLong(const std::wstring& pasted) const;
    void Paste();
    void ReplaceAll(const std::wstring& value);
    void Show(const std::wstring& value);
    void CopyAll() const;
    std::wstring BoxText() const;

    HWND edit_ = nullptr;
    std::wstring long_;
    bool holdsLong_ = false;
    bool showing_ = false; // the box's text changes for a long value, not by others
    std::wstring before_;  // what the last replacement of the whole value replaced
    bool hasBefore_ = false;
};

// The clipboard's text, empty when it holds none.
std::wstring ClipboardText(HWND owner);
// Puts text on the clipboard; false when the clipboard could not be had.
bool SetClipboardText(HWND owner, const std::wstring& text);

} // namespace velmoria::win32
