/*
 * Wraps a read-only RichEdit control as an append-only log. Each line is plain or bold, and its
 * address pieces carry the link effect. AppendLine builds and cleans a line, trims the oldest
 * lines so the text stays under kMaxCharacters, inserts the line at the end, then applies Format
 * to the whole line and to each link. Lines, LinkTexts and BoldLines read the text and formats
 * back by moving the control's selection, and they put it back afterwards. EN_LINK notifications
 * arrive through the parent's OnNotify, and onLinkClick fires only for a press and release on the
 * same link.
 */
#include "win32window/RichLog.h"

#include "document/LogLink.h"
#include "win32window/WideText.h"

// clang-format off
#include <windows.h>
#include <richedit.h>
// clang-format on

namespace velmoria::win32 {
namespace {

enum MenuCommand : UINT { kUndo = 1, kCut, kCopy, kPaste, kDelete, kSelectAll };

} // namespace

HWND RichLog::Create(HWND parent, int id, const RECT& where) {
    // Msftedit holds the RichEdit of today; loaded once, never unloaded.
    static const HMODULE richEdit = LoadLibraryW(L"Msftedit.dll");
    (void)richEdit;
    edit_ = CreateWindowExW(
        WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
            ES_NOHIDESEL,
        where.left, where.top, where.right - where.left, where.bottom - where.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (edit_ == nullptr) {
        return nullptr;
    }
    // Raises the control's text limit to kMaxCharacters, the same bound that DropOldestLines
    // enforces, so appends are not cut off by the default limit.
    SendMessageW(edit_, EM_EXLIMITTEXT, 0, kMaxCharacters);
    // The vertical scroll bar always shown; long lines wrap, so none across.
    SendMessageW(edit_, EM_SHOWSCROLLBAR, SB_VERT, TRUE);
    // Without ENM_LINK the control sends the parent no EN_LINK, and OnNotify would never see a
    // click.
    SendMessageW(edit_, EM_SETEVENTMASK, 0, ENM_LINK);
    // Addresses are linked by the program's rule, never by the control's guess.
    SendMessageW(edit_, EM_AUTOURLDETECT, FALSE, 0);
    SendMessageW(edit_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
    return edit_;
}

long RichLog::Length() const {
    // GTL_PRECISE with code page 1200 counts UTF-16 characters exactly, the same units used by
    // selections and EM_GETTEXTRANGE.
    GETTEXTLENGTHEX how{GTL_NUMCHARS | GTL_PRECISE, 1200};
    return static_cast<long>(
        SendMessageW(edit_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
}

std::wstring RichLog::TextRange(long from, long to) const {
    if (to <= from) {
        return {};
    }
    // One extra element leaves room for the terminator that EM_GETTEXTRANGE writes; the resize
    // then trims the string to the count it reports as copied.
    std::wstring text(static_cast<std::size_t>(to - from) + 1, L'\0');
    TEXTRANGEW range{{from, to}, text.data()};
    const auto n = SendMessageW(edit_, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::wstring RichLog::Text() const {
    return TextRange(0, Length());
}

// Only these five effects are in the mask, so italic, underline and strikeout are always cleared,
// while bold and link are set or cleared from the flags.
void RichLog::Format(long from, long to, bool bold, bool link) {
    CHARRANGE range{from, to};
    SendMessageW(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format{};
    format.cbSize = sizeof(format);
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_LINK;
    format.dwEffects = (bold ? CFE_BOLD : 0) | (link ? CFE_LINK : 0);
    SendMessageW(edit_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

void RichLog::DropOldestLines(long room) {
    const long length = Length();
    // Room includes the CR that ends the line, so a log that is exactly full after the append is
    // kept whole.
    if (length + room <= kMaxCharacters) {
        return;
    }
    const std::wstring text = Text();
    // The cut widens to the end of a whole line. For example, with length 16777210 and room 10,
    // cut is 5; a CR at 8 makes the cut 9, removing characters 0 to 8. With no CR the whole text
    // goes.
    std::size_t cut = static_cast<std::size_t>(length + room - kMaxCharacters);
    const std::size_t lineEnd = text.find(L'\r', cut);
    cut = lineEnd == std::wstring::npos ? text.size() : lineEnd + 1;
    CHARRANGE range{0, static_cast<long>(cut)};
    SendMessageW(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
}

void RichLog::AppendLine(const std::wstring& line, bool bold) {
    AppendLine(std::vector<RichLogPiece>{{line, false}}, bold);
}

void RichLog::AppendLine(const std::vector<RichLogPiece>& pieces, bool bold) {
    // A line longer than the whole log keeps its beginning.
    long room = kMaxCharacters - 1;
    std::wstring line;
    struct Link {
        long from, to;
    };
    std::vector<Link> links;
    for (const RichLogPiece& piece : pieces) {
        // Once room reaches zero, later pieces become empty, and std::max keeps the length from
        // going negative.
        std::wstring text = piece.text.substr(0, static_cast<std::size_t>(std::max(room, 0L)));
        room -= static_cast<long>(text.size());
        // A truncated address is never linked, because a cut address would be a different target.
        const bool whole = text.size() == piece.text.size();
        if (piece.address && whole && LinkAddress(Narrow(text))) {
            links.push_back(
                {static_cast<long>(line.size()), static_cast<long>(line.size() + text.size())});
        }
        line += text;
    }
    // The control ends a line at a CR; one in the text would split it.
    for (wchar_t& c : line) {
        if (c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f') {
            c = L' ';
        }
    }
    // The +1 counts the CR added at the end of line.
    DropOldestLines(static_cast<long>(line.size()) + 1);
    const long start = Length();
    CHARRANGE end{start, start};
    // An empty selection at the end makes EM_REPLACESEL insert the line there, whatever the reader
    // had selected.
    SendMessageW(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    line += L'\r';
    SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    // The whole line is formatted first, clearing any link or style it inherited at the insertion
    // point; the links are then set on top with the same bold.
    Format(start, start + static_cast<long>(line.size()), bold, false);
    for (const Link& link : links) {
        Format(start + link.from, start + link.to, bold, true);
    }
    const long after = Length();
    CHARRANGE caret{after, after};
    SendMessageW(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    // Moving the caret past the new CR and scrolling to the bottom shows the line just added.
    SendMessageW(edit_, WM_VSCROLL, SB_BOTTOM, 0);
}

void RichLog::Clear() {
    SETTEXTEX how{ST_DEFAULT, 1200};
    SendMessageW(edit_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                 reinterpret_cast<LPARAM>(L""));
    // Resets the format at the empty text so no bold or link is left for what is inserted next.
    Format(0, 0, false, false);
}

std::vector<std::wstring> RichLog::Lines() const {
    std::vector<std::wstring> lines;
    const std::wstring text = Text();
    std::size_t from = 0;
    // Each CR ends a line; a piece after the last CR is kept, but the empty piece after a final CR
    // is not. For example, "a\rb\r" gives "a" and "b".
    for (std::size_t at = text.find(L'\r'); at != std::wstring::npos; at = text.find(L'\r', from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    if (from < text.size()) {
        lines.push_back(text.substr(from));
    }
    return lines;
}

std::vector<std::vector<std::wstring>> RichLog::LinkTexts() const {
    std::vector<std::vector<std::wstring>> links;
    const std::wstring text = Text();
    auto* self = const_cast<RichLog*>(this);
    CHARRANGE kept{};
    SendMessageW(edit_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    long lineStart = 0;
    for (const std::wstring& line : Lines()) {
        std::vector<std::wstring> found;
        std::wstring current;
        // i runs one past the line's end so that a link reaching the last character is still
        // pushed into found.
        for (long i = 0; i <= static_cast<long>(line.size()); ++i) {
            bool link = false;
            if (i < static_cast<long>(line.size())) {
                // The link effect is read one character at a time by selecting that single
                // character.
                CHARRANGE one{lineStart + i, lineStart + i + 1};
                SendMessageW(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
                CHARFORMAT2W format{};
                format.cbSize = sizeof(format);
                SendMessageW(edit_, EM_GETCHARFORMAT, SCF_SELECTION,
                             reinterpret_cast<LPARAM>(&format));
                link = (format.dwEffects & CFE_LINK) != 0;
            }
            if (link) {
                current += line[static_cast<std::size_t>(i)];
            } else if (!current.empty()) {
                found.push_back(current);
                current.clear();
            }
        }
        links.push_back(found);
        // The +1 skips the CR that Lines removed.
        lineStart += static_cast<long>(line.size()) + 1;
    }
    // The reader's selection is restored after the probing moved it.
    SendMessageW(self->edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    return links;
}

std::vector<bool> RichLog::BoldLines() const {
    std::vector<bool> bold;
    CHARRANGE kept{};
    SendMessageW(edit_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    long lineStart = 0;
    for (const std::wstring& line : Lines()) {
        CHARRANGE all{lineStart, lineStart + static_cast<long>(line.size())};
        SendMessageW(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
        CHARFORMAT2W format{};
        format.cbSize = sizeof(format);
        SendMessageW(edit_, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        // Bold only when the whole line is, the mask saying it is one format.
        bold.push_back((format.dwMask & CFM_BOLD) != 0 && (format.dwEffects & CFE_BOLD) != 0);
        lineStart += static_cast<long>(line.size()) + 1;
    }
    SendMessageW(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    return bold;
}

bool RichLog::OnNotify(const NMHDR* header, LRESULT& result) {
    if (header->hwndFrom != edit_ || header->code != EN_LINK) {
        return false;
    }
    const auto* link = reinterpret_cast<const ENLINK*>(header);
    // Zero lets the control go on with its normal handling of the mouse message.
    result = 0;
    switch (link->msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        pressedFrom_ = link->chrg.cpMin;
        pressedTo_ = link->chrg.cpMax;
        pressedButton_ = link->msg;
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        const UINT down = link->msg == WM_LBUTTONUP ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        // The link range and the button must both match the press. For example, pressing on one
        // link and releasing on another does not fire.
        const bool same = pressedButton_ == down && pressedFrom_ == link->chrg.cpMin &&
                          pressedTo_ == link->chrg.cpMax;
        // Clearing the button means a second release without a new press cannot fire again.
        pressedButton_ = 0;
        if (same && onLinkClick) {
            onLinkClick(TextRange(link->chrg.cpMin, link->chrg.cpMax));
        }
        break;
    }
    default:
        break;
    }
    return true;
}

void RichLog::ShowMenu(POINT screen) {
    CHARRANGE selection{};
    SendMessageW(edit_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    HMENU menu = CreatePopupMenu();
    const UINT off = MF_STRING | MF_GRAYED;
    AppendMenuW(menu, off, kUndo, L"&Undo");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, off, kCut, L"Cu&t");
    AppendMenuW(menu, selection.cpMax > selection.cpMin ? MF_STRING : off, kCopy, L"&Copy");
    AppendMenuW(menu, off, kPaste, L"&Paste");
    AppendMenuW(menu, off, kDelete, L"&Delete");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kSelectAll, L"Select &All");
    // A context menu opened from the keyboard gives the point (-1, -1).
    if (screen.x == -1 && screen.y == -1) {
        // From the keyboard: at the caret.
        POINT caret{};
        GetCaretPos(&caret);
        ClientToScreen(edit_, &caret);
        screen = caret;
    }
    // TPM_RETURNCMD returns the chosen id, or 0 when the menu is dismissed, so no WM_COMMAND
    // reaches edit_.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                         screen.x, screen.y, 0, edit_, nullptr));
    DestroyMenu(menu);
    if (chosen == kCopy) {
        SendMessageW(edit_, WM_COPY, 0, 0);
    } else if (chosen == kSelectAll) {
        // A range of 0 to -1 selects all the text.
        CHARRANGE all{0, -1};
        SendMessageW(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
    }
}

} // namespace velmoria::win32
