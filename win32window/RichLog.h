#pragma once
// The log strip on Windows: a read-only RichEdit the program appends to,
// bold lines for the reports of a problem, and links only on pieces that
// are a web address by themselves (document/LogLink.h), as in the Qt window.

// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <string>
#include <vector>

namespace velmoria::win32 {

// A piece of a log line; an address piece is a link when its whole text
// passes the link rule, plain text otherwise.
struct RichLogPiece {
    std::wstring text;
    bool address = false;
};

class RichLog {
public:
    // The most characters the log holds; the oldest lines go first.
    static constexpr long kMaxCharacters = 16777215;

    HWND Create(HWND parent, int id, const RECT& where);
    HWND Handle() const { return edit_; }

    // One line at the very end, whatever is selected; the log then ends in
    // an empty line holding the caret and shows the new line.
    void AppendLine(const std::vector<RichLogPiece>& pieces, bool bold = false);
    void AppendLine(const std::wstring& line, bool bold = false);
    void Clear();

    // Every line, without the empty last one.
    std::vector<std::wstring> Lines() const;
    // The link texts of each line, in order; and whether each line is bold.
    std::vector<std::vector<std::wstring>> LinkTexts() const;
    std::vector<bool> BoldLines() const;

    // Called when a link was pressed and released with the same button, left
    // or right, over the same link; with the link's text as shown.
    std::function<void(const std::wstring&)> onLinkClick;

    // The parent's WM_NOTIFY; true when handled.
    bool OnNotify(const NMHDR* header, LRESULT& result);
    // The menu of the control: Undo, Cut, Copy, Paste, Delete and Select
    // All, of which only Copy (with a selection) and Select All are enabled.
    void ShowMenu(POINT screen);

private:
    std::wstring Text() const;
    std::wstring TextRange(long from, long to) const;
    long Length() const;
    void Format(long from, long to, bool bold, bool link);
    void DropOldestLines(long room);

    HWND edit_ = nullptr;
    long pressedFrom_ = -1;
    long pressedTo_ = -1;
    UINT pressedButton_ = 0;
};

} // namespace velmoria::win32
