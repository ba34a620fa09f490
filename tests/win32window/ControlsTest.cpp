// The Windows window's controls, made for real under Wine on a virtual X
// server and driven through their messages: the tree of a million entries,
// the log's lines, bold and links, and the rules they share with the Qt window.

#include "document/LogLink.h"
#include "win32window/EntryRows.h"
#include "win32window/Pictures.h"
#include "win32window/Resources.h"
#include "win32window/RichLog.h"
#include "win32window/TreeList.h"
#include "win32window/WideText.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
// clang-format on

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria::win32 {
namespace {

// A tree of top-level entries and tables: tables[i] children after node i.
class FakeTree : public TreeListSource {
public:
    // children[i]: the number of children of the i-th top-level node.
    explicit FakeTree(const std::vector<std::size_t>& children) {
        RowNode k = 0;
        for (std::size_t n : children) {
            top_.push_back(k);
            childCount_.push_back(n);
            parent_.push_back(kNoRowNode);
            for (std::size_t c = 0; c < n; ++c) {
                childCount_.push_back(0);
                parent_.push_back(k);
            }
            k += static_cast<RowNode>(n + 1);
        }
    }
    std::span<const RowNode> TopLevelNodes() const override { return top_; }
    std::size_t ChildCount(RowNode k) const override { return childCount_[k]; }
    RowNode Parent(RowNode k) const override { return parent_[k]; }
    std::wstring Text(RowNode k) const override { return L"entry " + std::to_wstring(k); }
    std::wstring ValueText(RowNode k) const override { return L"value " + std::to_wstring(k); }
    int Picture(RowNode k) const override { return childCount_[k] > 0 ? 0 : 1; }

private:
    std::vector<RowNode> top_;
    std::vector<std::size_t> childCount_;
    std::vector<RowNode> parent_;
};

// A bitmap's pixels, top row first as LoadPicture makes them.
std::vector<unsigned char> PixelsOf(HBITMAP bitmap) {
    DIBSECTION section{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(section), &section) != sizeof(section)) {
        return {};
    }
    const auto* bits = static_cast<const unsigned char*>(section.dsBm.bmBits);
    return {bits, bits + static_cast<std::size_t>(section.dsBm.bmWidthBytes) *
                             static_cast<std::size_t>(section.dsBm.bmHeight)};
}

TEST(Pictures, ThoseDecodedAheadAreThoseDecodedOnTheWindowsThread) {
    DecodePicturesAhead();
    struct Case {
        int id;
        int size;
    };
    // The icons are decoded ahead at any DPI; the 48-pixel one never is.
    for (const Case& c : {Case{VELMORIA_PNG_ICON_16, 16}, Case{VELMORIA_PNG_ICON_32, 32},
                          Case{VELMORIA_PNG_ICON_48, 48}}) {
        SCOPED_TRACE(c.size);
        HBITMAP first = LoadPicture(c.id, c.size, c.size, false);
        HBITMAP again = LoadPicture(c.id, c.size, c.size, false); // decoded here
        const std::vector<unsigned char> ahead = PixelsOf(first);
        ASSERT_EQ(ahead.size(), static_cast<std::size_t>(c.size) * c.size * 4);
        EXPECT_TRUE(ahead == PixelsOf(again));
        bool drawn = false;
        for (std::size_t i = 3; i < ahead.size(); i += 4) {
            drawn = drawn || ahead[i] != 0;
        }
        EXPECT_TRUE(drawn) << "not a clear picture";
        DeleteObject(first);
        DeleteObject(again);
    }
}

TEST(EntryRows, ShowsTopLevelAndTheChildrenOfOpenTablesInDocumentOrder) {
    // R1 R2 T1(c1 c2) T2(d1 d2): nodes 0 1 2(3 4) 5(6 7)
    const FakeTree tree({0, 0, 2, 2});
    // Reset attaches the rows to a tree with every table closed. Only top-level nodes get rows
    // until a table is opened.
    EntryRows<TreeListSource> rows;
    rows.Reset(&tree);
    // Closed, the rows are the four top-level nodes 0, 1, 2 and 5, so row 3 holds node 5.
    EXPECT_EQ(rows.Count(), 4u);
    EXPECT_EQ(rows.NodeAt(3), 5u);
    // Node 3 is a child of the closed table 2, so it has no row and RowOf gives kNoRow.
    EXPECT_EQ(rows.RowOf(3), kNoRow);
    // Opening table 5 puts its children 6 and 7 right after it. The rows become 0 1 2 5 6 7, which
    // puts node 7 on row 5.
    EXPECT_TRUE(rows.Expand(5));
    EXPECT_EQ(rows.Count(), 6u);
    EXPECT_EQ(rows.RowOf(7), 5u);
    // Expand returns false when nothing changed, both for a table already open and for an entry
    // with no children.
    EXPECT_FALSE(rows.Expand(5)) << "an open table opens once";
    EXPECT_FALSE(rows.Expand(0)) << "an entry without children has nothing to open";
    // Reveal opens the parent table and returns the child's row. The rows become 0 1 2 3 4 5 6 7,
    // so node 4 is on row 4.
    EXPECT_EQ(rows.Reveal(4), 4u) << "revealing a child opens its table";
    EXPECT_EQ(rows.Count(), 8u);
    for (std::size_t row = 0; row < rows.Count(); ++row) {
        EXPECT_EQ(rows.NodeAt(row), row) << "all open: every node in document order";
    }
    // Closing table 2 takes rows 3 and 4 out: 0 1 2 5 6 7, with node 5 back on row 3. Table 5
    // keeps its own open state.
    EXPECT_TRUE(rows.Collapse(2));
    EXPECT_EQ(rows.Count(), 6u);
    EXPECT_EQ(rows.RowOf(5), 3u);
    EXPECT_TRUE(rows.IsExpanded(5));
    EXPECT_FALSE(rows.IsExpanded(2));
    // With both tables closed, row 4 is past the end and NodeAt answers kNoRowNode.
    EXPECT_TRUE(rows.Collapse(5));
    const std::vector<RowNode> top{0, 1, 2, 5};
    for (std::size_t row = 0; row < top.size(); ++row) {
        EXPECT_EQ(rows.NodeAt(row), top[row]) << "all closed: the top level again";
    }
    EXPECT_EQ(rows.NodeAt(4), kNoRowNode);
    // A new tree: its own rows, nothing of the last one's open.
    const FakeTree flat({0, 0, 0});
    // Resetting to another tree drops every open state. Node 5 does not even exist in the flat
    // tree, so IsExpanded(5) must be false.
    rows.Reset(&flat);
    EXPECT_EQ(rows.Count(), 3u);
    EXPECT_EQ(rows.NodeAt(2), 2u);
    EXPECT_FALSE(rows.IsExpanded(5));
}

TEST(LinkAddress, OnlyAWholeWebAddressOpens) {
    struct Case {
        const char* text;
        const char* opened; // "" when it is no link
    };
    const Case cases[] = {
        {"https://a.example/x?y=1", "https://a.example/x?y=1"},
        {"HTTP://A.Example/P", "http://a.example/P"},
        {"www.a.example/p", "https://www.a.example/p"},
        {"http://a.example:8080/p", "http://a.example:8080/p"},
        {"http://a.example:/p", ""},
        {"file:///c:/windows", ""},
        {"ftp://a.example/", ""},
        {"javascript:alert(1)", ""},
        {"http:///x", ""},
        {"C:\\Users\\x\\www.a.example", ""},
        {"https://good.example@evil.example/", ""},
        {"https://a.example\\evil.example/", ""},
        {"https://a..example/", ""},
        {"https://a.example/x y", ""},
        {"www.a.example, see", ""},
        {"https://%61.example/", ""},
    };
    for (const Case& c : cases) {
        // value_or("") maps "no link" to the empty string, so both outcomes are checked by the one
        // comparison.
        const std::optional<std::string> opened = LinkAddress(c.text);
        EXPECT_EQ(opened.value_or(""), c.opened) << c.text;
    }
}

// Every text the window shows crosses to UTF-16 and back: well-formed text
// unchanged, what is not well formed as U+FFFD, never dropped.
TEST(Win32Texts, Utf8AndUtf16BothWays) {
    // One conversion case: the UTF-8 bytes and the UTF-16 text they must become.
    struct Case {
        const char* utf8;
        std::wstring wide;
    };
    // The cases run from empty and ASCII through two-, three- and four-byte UTF-8 sequences, the
    // last becoming a surrogate pair in UTF-16. Literals are split where a following letter would
    // otherwise be read as part of a \x hex escape.
    const Case cases[] = {
        {"", L""},
        {"Slot 1", L"Slot 1"},
        {"\xc3\xa9p\xc3\xa9"
         "e",
         L"\u00e9p\u00e9e"},
        {"\xe3\x82\xbb\xe3\x83\xbc\xe3\x83\x96", L"\u30bb\u30fc\u30d6"},
        {"\xf0\x9f\x8e\xae", L"\U0001f3ae"},
    };
    // Each well-formed case must come out unchanged in both directions.
    for (const Case& c : cases) {
        EXPECT_EQ(Widen(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(Narrow(c.wide), c.utf8) << c.utf8;
    }
    // The split keeps "b" out of the \xff escape. 0xFF never occurs in well-formed UTF-8, so it
    // must become one U+FFFD between a and b, not be dropped.
    const std::wstring broken = Widen("a\xff"
                                      "b");
    EXPECT_EQ(broken, L"a\ufffdb");
    // A lone high surrogate 0xD800 is not well formed. Narrow must write U+FFFD in its place,
    // whose UTF-8 form is the three bytes EF BF BD.
    EXPECT_EQ(Narrow(std::wstring{L'x', static_cast<wchar_t>(0xD800), L'y'}), "x\xef\xbf\xbdy");
}

// A top-level window that passes the controls' messages to them, as the
// editor's window does.
class Host {
public:
    // The window class is registered once per process through a function-local static, so every
    // later Host reuses it. The common controls are set up in the same place, before any list view
    // is made.
    Host() {
        static const bool registered = [] {
            // ICC_WIN95_CLASSES loads the list view and header classes that TreeList builds on.
            INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
            InitCommonControlsEx(&controls);
            WNDCLASSW kind{};
            kind.lpfnWndProc = Proc;
            kind.hInstance = GetModuleHandleW(nullptr);
            kind.lpszClassName = L"VelmoriaTestHost";
            kind.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
            // RegisterClassW returns 0 on failure. That is turned into the flag each Host checks.
            return RegisterClassW(&kind) != 0;
        }();
        EXPECT_TRUE(registered);
        // this goes in as the creation parameter, so Proc can find the Host from WM_NCCREATE on
        // and route the controls' notifications to it.
        window_ = CreateWindowExW(0, L"VelmoriaTestHost", L"Velmoria test host",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 460, 480, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), this);
    }
    // DestroyWindow also destroys every child window the controls made inside this one.
    ~Host() { DestroyWindow(window_); }
    HWND Handle() const { return window_; }
    // The two controls under test. Proc passes their WM_NOTIFY, WM_DRAWITEM and WM_MEASUREITEM to
    // them.
    TreeList tree;
    RichLog log;
    // Counted by the tests' onSelectionChange callbacks.
    int selectionChanges = 0;
    // Each link text the log's onLinkClick reports, in click order.
    std::vector<std::wstring> clicked;

    // Dispatches every message queued for this thread without waiting. When it returns, what the
    // controls posted to themselves has been handled.
    static void Pump() {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
        // WM_NCCREATE is the first message here that carries the CREATESTRUCTW. The Host pointer
        // passed to CreateWindowExW is kept in GWLP_USERDATA from then on.
        if (message == WM_NCCREATE) {
            SetWindowLongPtrW(
                window, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
        }
        // Messages that arrive before WM_NCCREATE find no pointer yet and go straight to
        // DefWindowProcW.
        auto* host = reinterpret_cast<Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (host != nullptr) {
            LRESULT result = 0;
            // A notification is offered to the tree first, then to the log. Whichever claims it
            // fills in result, which becomes the reply.
            if (message == WM_NOTIFY && (host->tree.OnNotify(reinterpret_cast<NMHDR*>(l), result) ||
                                         host->log.OnNotify(reinterpret_cast<NMHDR*>(l), result))) {
                return result;
            }
            // The tree's rows are drawn and measured by their owner. TRUE tells the system those
            // messages were handled.
            if (message == WM_DRAWITEM &&
                host->tree.OnDrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(l))) {
                return TRUE;
            }
            if (message == WM_MEASUREITEM &&
                host->tree.OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(l))) {
                return TRUE;
            }
        }
        // Everything the controls did not claim gets the default handling.
        return DefWindowProcW(window, message, w, l);
    }
    HWND window_ = nullptr;
};

// Column 0's text for a row, asked of the list itself, so it reads what the list hands out through
// its owner rather than what the source holds.
std::wstring RowText(HWND list, int row) {
    wchar_t text[256] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text;
    // Text longer than 255 characters is cut to fit the buffer.
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// LVM_GETNEXTITEM from -1 with LVNI_SELECTED gives the first selected row, or -1 when none is.
int SelectedRow(HWND list) {
    return static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

TEST(TreeList, AMillionTopLevelEntriesAreRowsWithoutItems) {
    Host host;
    ASSERT_NE(host.Handle(), nullptr);
    // The list is made inside the host and then moved to 440 by 220 pixels, the size the
    // visibility checks below rely on.
    HWND list = host.tree.Create(host.Handle(), 100, 96, RECT{0, 0, 451, 223});
    ASSERT_NE(list, nullptr);
    MoveWindow(list, 0, 0, 440, 220, TRUE);
    host.tree.onSelectionChange = [&] { ++host.selectionChanges; };
    // A million top-level entries, none with children, so nodes 0 to 999999 are exactly the rows.
    const FakeTree tree(std::vector<std::size_t>(1000000, 0));
    // The time covers SetSource and the pump that follows it. It is printed below as a figure, not
    // checked.
    const auto start = std::chrono::steady_clock::now();
    host.tree.SetSource(&tree);
    Host::Pump();
    const auto shown = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1000000);
    // The text comes from FakeTree::Text for node 999999, through the list's own text request.
    EXPECT_EQ(RowText(list, 999999), L"entry 999999");
    // Selecting the last node must select its row, fire one selection change and scroll the row
    // into view.
    host.tree.Select(999999);
    Host::Pump();
    EXPECT_EQ(SelectedRow(list), 999999);
    EXPECT_EQ(host.tree.Focused(), 999999u);
    EXPECT_EQ(host.selectionChanges, 1) << "one change for one selection";
    const int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    const int page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    // The row lies between the top index and top + page. The + 1 lets a partly shown row at the
    // bottom count as in view.
    EXPECT_GE(999999, top);
    EXPECT_LT(999999, top + page + 1) << "the selected row is in view";
    std::printf("[ figure ] a million rows shown in %.1f ms\n",
                std::chrono::duration<double, std::milli>(shown).count());
    // With no source the list holds no rows.
    host.tree.SetSource(nullptr);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST(TreeList, TablesOpenOnTheirButtonAndWhenAChildIsSelected) {
    Host host;
    HWND list = host.tree.Create(host.Handle(), 100, 96, RECT{0, 0, 451, 223});
    MoveWindow(list, 0, 0, 440, 220, TRUE);
    host.tree.onSelectionChange = [&] { ++host.selectionChanges; };
    // R1, T1 (3 children), T2 (2 children): nodes 0, 1(2 3 4), 5(6 7)
    const FakeTree tree({0, 3, 2});
    host.tree.SetSource(&tree);
    // Closed, the rows are nodes 0, 1 and 5, so row 2 reads "entry 5".
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(RowText(list, 2), L"entry 5");

    // A click on the expand button of T1's row opens it.
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    // ButtonRect places the expand button within that row. The click lands at the button's centre.
    const RECT button = host.tree.ButtonRect(1, row);
    const LPARAM at =
        MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    // Both the press and the release are sent, as a real click makes them.
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    Host::Pump();
    // T1 open: the rows are 0 1 2 3 4 5, so row 2 now holds node 2.
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 6);
    EXPECT_EQ(RowText(list, 2), L"entry 2");

    // Selecting a child of the closed T2 opens T2 and keeps the rows in order.
    host.selectionChanges = 0;
    // Selecting node 7 opens T2 first. The rows become all eight nodes in order, with node 7 on
    // row 7.
    host.tree.Select(7);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 8);
    EXPECT_EQ(SelectedRow(list), 7);
    EXPECT_EQ(host.tree.Selected(), 7u);
    // At least one change is required here, not exactly one, since the selection lands while the
    // table opens.
    EXPECT_GE(host.selectionChanges, 1);

    // Closing T2 moves the selection to it; closing T1 above keeps it on T2.
    host.tree.Toggle(5);
    EXPECT_EQ(host.tree.Selected(), 5u);
    // Closing T1 takes its three children out above T2. T2 moves from row 5 to row 2 and keeps the
    // selection.
    host.tree.Toggle(1);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(host.tree.Selected(), 5u);
    EXPECT_EQ(SelectedRow(list), 2);
}

TEST(RichLog, LinesBoldAndLinksOnlyOnWholeAddressPieces) {
    Host host;
    ASSERT_NE(host.log.Create(host.Handle(), 200, RECT{0, 0, 451, 65}), nullptr);
    MoveWindow(host.log.Handle(), 0, 240, 440, 200, TRUE);
    host.log.onLinkClick = [&](const std::wstring& text) { host.clicked.push_back(text); };
    host.log.AppendLine(L"Opened file \"C:\\www.example.com\\http://x.sav\"");
    host.log.AppendLine({{L"Changed: k from: "},
                         {L"www.a.com", true},
                         {L" to: "},
                         {L"xwww.a.com www.a.com", true}});
    // The true here makes the whole line bold.
    host.log.AppendLine(L"Not a valid Velmoria saved game file", true);
    // A marked piece whose address LinkAddress refuses, one with user info, makes no link.
    host.log.AppendLine({{L"https://good.example@evil.example/", true}});
    EXPECT_EQ(host.log.Lines(),
              (std::vector<std::wstring>{L"Opened file \"C:\\www.example.com\\http://x.sav\"",
                                         L"Changed: k from: www.a.com to: xwww.a.com www.a.com",
                                         L"Not a valid Velmoria saved game file",
                                         L"https://good.example@evil.example/"}));
    // Bold belongs to the third line alone.
    EXPECT_EQ(host.log.BoldLines(), (std::vector<bool>{false, false, true, false}));
    // One list of link texts per line, in line order.
    EXPECT_EQ(host.log.LinkTexts(),
              (std::vector<std::vector<std::wstring>>{{}, {L"www.a.com"}, {}, {}}));

    // A real click on the link, pressed and released on it, reports its text.
    Host::Pump();
    const long first = static_cast<long>(SendMessageW(host.log.Handle(), EM_LINEINDEX, 1, 0)) +
                       static_cast<long>(std::wstring(L"Changed: k from: ").size()) + 2;
    POINTL where{};
    // For a rich edit control, EM_POSFROMCHAR takes a POINTL pointer in wParam and the character
    // index in lParam.
    SendMessageW(host.log.Handle(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&where), first);
    // The point is nudged a pixel right and three down so it falls inside the character's cell
    // rather than on its edge.
    const LPARAM at = MAKELPARAM(where.x + 1, where.y + 3);
    SendMessageW(host.log.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(host.log.Handle(), WM_LBUTTONUP, 0, at);
    Host::Pump();
    // Exactly one report, carrying the link's text.
    EXPECT_EQ(host.clicked, (std::vector<std::wstring>{L"www.a.com"}));

    // Clear empties the log. The next line must start plain, with no bold carried over from
    // before.
    host.log.Clear();
    EXPECT_TRUE(host.log.Lines().empty());
    host.log.AppendLine(L"after");
    EXPECT_EQ(host.log.Lines(), (std::vector<std::wstring>{L"after"}));
    EXPECT_EQ(host.log.BoldLines(), (std::vector<bool>{false})) << "bold ends with its line";
}

} // namespace
} // namespace velmoria::win32
