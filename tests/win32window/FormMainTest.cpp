// The Windows editor's whole window, made for real under Wine on a virtual X
// server and driven as a player drives it, through its controls' own
// messages: a click on a button, text set into a box and the focus moved on,
// keys through the window's key handling, a choice in a list, files dropped.
// Its dialogs are a recording seam, so no modal box ever shows.

#include "win32window/FormMain.h"

#include "document/SaveDocument.h"
#include "session/EditorTexts.h"
#include "session/ValueColumnText.h"
#include "tasks/DefaultSettings.h"
#include "tests/support/BehaviourRun.h"
#include "tests/support/EditCases.h"
#include "tests/support/PathFiles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SaveBuilder.h"
#include "tests/win32window/RecordingWinSeam.h"
#include "win32window/SaveOpening.h"
#include "win32window/WideText.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmoria::win32 {
namespace {

namespace cases = velmoria::testing::edit_cases;
namespace behaviours = velmoria::testing::behaviours;
using testing::RecordingWinSeam;
using velmoria::testing::ReadFile;
using velmoria::testing::WriteFile;

// A tasks file of three sections with CRLF line ends. Their order matches the Task enum below, and
// the third names an entry that no test save holds.
const char* const kTasksIni = "[Rank]\r\nItemName=saved.Global.rank\r\nDescription=[Game] Change "
                              "the rank\r\n\r\n[Lives]\r\nItemName=saved.Global.dartLives\r\n"
                              "Description=[Game] Change the number of lives\r\n\r\n"
                              "[Nothing]\r\nItemName=no.such.entry\r\nDescription=[Test] "
                              "Nothing\r\n";
// The task box's indexes, as Choose is given them, in the tasks file's order.
enum Task { kTaskRank, kTaskLives, kTaskNothing };

// The sample save, copied beside the test program by its build.
std::filesystem::path SampleSave() {
    // A path only. The file is read where it is needed, and a missing file shows there.
    return velmoria::testing::ThisProgramsFolder() / L"sample.sav";
}

// Each test gets its own folder with a backups folder, the tasks file and a save written fresh. A
// form over them is shown already, so a test starts with the window open and no save loaded.
class Win32Form : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter keeps each fixture's folder apart within one run, and the process id keeps
        // runs apart.
        static int made = 0;
        dir_ = std::filesystem::temp_directory_path() /
               (L"velmoria-form-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++made));
        // Anything left from an earlier fixture of the same name is cleared, so create_directories
        // below reports that it made the folder.
        std::filesystem::remove_all(dir_);
        ASSERT_TRUE(std::filesystem::create_directories(dir_ / L"backups"));
        // What a save replaces is kept inside the test's folder.
        _wputenv_s(L"VELMORIA_BACKUP_DIR", (dir_ / L"backups").c_str());
        // Every form this fixture makes reads its tasks from here.
        ASSERT_TRUE(WriteFile(dir_ / L"tasks.ini", kTasksIni));
        save_ = dir_ / L"slot.sav";
        ASSERT_TRUE(WriteFile(save_, cases::Save()));
        // The window is open before the test body runs.
        MakeForm();
    }
    void TearDown() override {
        // The form is destroyed first, then pumped, so the messages its destruction leaves are
        // handled before its folder goes.
        form_.reset();
        Pump();
        // The error_code overload makes a file that cannot be removed a silent leftover instead of
        // an exception in TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Shown as the program shows it, with the save named at start if any.
    void MakeForm(SaveOpening* opening = nullptr) {
        // The old window is destroyed before the new one is made, so two forms never exist at
        // once.
        form_.reset();
        // The seam stands in for every dialog, so nothing modal shows. The second argument is a
        // function giving a folder inside the test's folder.
        form_ = std::make_unique<TFormMain>(
            dir_ / L"tasks.ini", [this] { return dir_ / L"fallback"; }, &seam_);
        // The seam is told which window is now the form's.
        seam_.window = form_->Handle();
        // No game is looked for: what runs on this machine is not the test's.
        form_->Session().SetGameCheck(
            [](const std::filesystem::path&) { return games::RunningGameCheck(); });
        // With no opening the window shows empty. With one, the save read at start is taken in as
        // the program does it.
        form_->ShowOpening(opening, SW_SHOW);
        // Foreground and pumped, so focus changes and keys act as they would for a player.
        SetForegroundWindow(form_->Handle());
        Pump();
    }

    // The window's messages, through its key handling as the program's loop does.
    void Pump() {
        // Each message is offered to the form's key handling before the usual translate and
        // dispatch, as the program's loop does.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                continue; // the window's end; the test goes on
            }
            // The IsWindow check matters once a test has closed the window: form_ still holds the
            // object but its window is gone. A true from PreTranslate means the key was taken, so
            // it is not dispatched.
            if (form_ && IsWindow(form_->Handle()) && form_->PreTranslate(m)) {
                continue;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    // Pumps until done() or the time is up; whether done() came true.
    bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
        // done() is checked after every pump, so a result that comes from a timer or a file watch
        // is caught as soon as it is handled.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Pump();
            if (done()) {
                return true;
            }
            // Waits at most 20 ms, or less when input arrives, so the loop neither spins nor
            // sleeps through a message.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        // A last check at the deadline, so a change handled in the final round still counts.
        return done();
    }

    // Controls are found by name through the form.
    HWND Control(const char* name) const { return form_->Control(name); }
    void Click(const char* button) {
        // BM_CLICK presses and releases the button, sending its click to the form as the mouse
        // would.
        SendMessageW(Control(button), BM_CLICK, 0, 0);
        Pump();
    }
    void Open(const std::filesystem::path& path) {
        // The path is queued before the click, and the seam's Open dialog answers with it. A
        // question that stops the open leaves the answer unused.
        seam_.openAnswers.push_back(path);
        Click("btnOpen");
    }
    // The node's row focused and selected in the list, its table opened
    // first by a click on the table's button.
    // A click on a table's expand button, which opens or closes it.
    void ClickButtonOf(NodeId table) {
        // The table must already have a row: top-level, or inside an open table.
        const HWND list = Control("tree");
        const auto row = static_cast<WPARAM>(form_->Tree().Rows().RowOf(table));
        RECT r{};
        // LVIR_BOUNDS is the input to LVM_GETITEMRECT, asking for the whole row's rectangle.
        r.left = LVIR_BOUNDS;
        SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
        const RECT button = form_->Tree().ButtonRect(table, r);
        const LPARAM at =
            MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
        // Press and release at the button's centre, as the list's own click handling expects them.
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(list, WM_LBUTTONUP, 0, at);
        Pump();
    }
    // Opens only the node's parent, and only when it is closed. So a node is reachable here when
    // its parent is top-level or already shown, which holds for the saves these tests use.
    void SelectNode(NodeId k) {
        const EntryTree& tree = form_->Session().Document().Tree();
        const HWND list = Control("tree");
        const NodeId parent = tree.Parent(k);
        if (parent != kNoNode && !form_->Tree().Rows().IsExpanded(parent)) {
            ClickButtonOf(parent);
            // The click must have opened the table, or the node has no row to select.
            ASSERT_TRUE(form_->Tree().Rows().IsExpanded(parent)) << "table of node " << k;
        }
        const std::size_t row = form_->Tree().Rows().RowOf(k);
        ASSERT_NE(row, kNoRow);
        // Focus on the list first, so the state change below reaches the form as the player's own
        // selection.
        SetFocus(list);
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        // Selected and focused together. The form follows the focused row.
        SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
        Pump();
        // The form's focused node must follow the list's focus exactly.
        ASSERT_EQ(form_->FocusedNode(), k);
    }
    // Text into a box, then the focus to the tree: leaving the box.
    void TypeInto(const char* box, const std::wstring& text) {
        // Focus into the box, then the text, then focus back to the tree. Leaving the box is what
        // commits the typed value.
        SetFocus(Control(box));
        SendMessageW(Control(box), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SetFocus(Control("tree"));
        Pump();
    }
    // A key with Ctrl (and Shift) held, to the focused control.
    void Key(WORD key, bool control = false, bool shift = false) {
        BYTE keys[256] = {};
        // The real keyboard state is kept and restored after the key, so the held modifiers do not
        // leak into later steps.
        GetKeyboardState(keys);
        BYTE held[256];
        std::memcpy(held, keys, sizeof held);
        // Only Ctrl and Shift are set. 0x80, the high bit, marks a key as down.
        held[VK_CONTROL] = control ? 0x80 : 0;
        held[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(held);
        // The key goes to the focused control, or to the form's window when nothing has focus.
        HWND focus = GetFocus() != nullptr ? GetFocus() : form_->Handle();
        // Posted, not sent, so it passes through Pump and the form's PreTranslate as a real key
        // does. An lParam of 1 is a repeat count of one.
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        Pump();
        SetKeyboardState(keys);
    }
    void Choose(const char* combo, int index) {
        const HWND box = Control(combo);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification is sent to the box's parent by
        // hand, as a choice by the player would send it.
        SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(box));
        Pump();
    }
    std::wstring TextOf(HWND control) const {
        // The window text's length, read first to size the buffer below.
        const int length = GetWindowTextLengthW(control);
        // The + 1 leaves room for the terminating null. The string is then cut to the count
        // GetWindowTextW copied.
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
        return text;
    }
    std::string Title() const { return Narrow(TextOf(form_->Handle())); }
    // The log's lines as UTF-8, for comparing with narrow strings.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (const std::wstring& line : form_->Log().Lines()) {
            lines.push_back(Narrow(line));
        }
        return lines;
    }
    // A whole-line match. A line that only contains the text does not count.
    bool Logged(const std::string& line) const {
        for (const std::string& shown : LogLines()) {
            if (shown == line) {
                return true;
            }
        }
        return false;
    }
    // Files dropped on the window, as the shell hands them over.
    void Drop(const std::vector<std::filesystem::path>& files) {
        // The shell's format for the dropped names: each name ends in a null and the list ends in
        // one more, so two files give "a\0b\0\0".
        std::wstring names;
        for (const std::filesystem::path& file : files) {
            names += file.wstring();
            names += L'\0';
        }
        names += L'\0';
        // GHND gives movable, zero-filled memory. A DROPFILES header sits first, with the names
        // right after it.
        HGLOBAL data = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
        auto* drop = static_cast<DROPFILES*>(GlobalLock(data));
        // pFiles is the names' offset from the start of the header. fWide says they are UTF-16.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), names.data(),
                    names.size() * sizeof(wchar_t));
        GlobalUnlock(data);
        // Sent straight to the form's window with the memory handle, as the shell delivers a drop.
        SendMessageW(form_->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(data), 0);
        Pump();
    }
    // A path as the window writes it in log lines and questions, narrowed to UTF-8.
    std::string Shown(const std::filesystem::path& path) const { return Narrow(path.wstring()); }

    // The first node of that name in the open save.
    NodeId NodeNamed(std::string_view name) const {
        // Walks First and Next in document order and returns the first exact name match. Names are
        // compared byte for byte as the tree holds them, and kNoNode means none matched.
        const EntryTree& tree = form_->Session().Document().Tree();
        for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
            if (tree.Name(k) == name) {
                return k;
            }
        }
        return kNoNode;
    }
    // The task's index in the task box, as Choose takes it, or -1 when no task names that entry.
    int TaskOf(std::string_view itemName) const {
        const std::vector<std::string>& names = form_->TaskItemNames();
        const auto at = std::find(names.begin(), names.end(), itemName);
        return at == names.end() ? -1 : static_cast<int>(at - names.begin());
    }

    // The tree's rows as its window shows them, top to bottom, and the rows
    // the list holds there. The pixels are read back from the list's window,
    // what the player sees, once what it was told to redraw is painted (and
    // nothing more: no redraw is forced). Each row's band is named by the
    // held row whose fresh drawing it matches, every shown row drawn anew
    // from the rows held (WM_PRINTCLIENT): a row left stale shows another
    // row's name, or "?" when it matches none. Below the last row the list
    // is empty: "".
    struct RowsSeen {
        // One name per band from the top of the view: what the pixels show, "?" for a band that
        // matches no held row, and "" below the last row.
        std::vector<std::string> onScreen;
        // The names of the nodes the list holds on those same bands, with "" past the end.
        std::vector<std::string> held;
    };
    RowsSeen SeenRows() {
        // Pending messages are handled, then UpdateWindow paints only what was marked for
        // redrawing. A band that was never marked keeps its old pixels.
        Pump();
        const HWND list = Control("tree");
        UpdateWindow(list);
        RECT client{};
        GetClientRect(list, &client);
        // screen is what the window shows now, and fresh is every row drawn anew. Each band of the
        // screen is held against the fresh drawing.
        const std::vector<std::uint32_t> screen = ListPixels(list, client, false);
        const std::vector<std::uint32_t> fresh = ListPixels(list, client, true);
        const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        const auto top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
        const EntryTree& tree = form_->Session().Document().Tree();
        // Each band: its first pixel row and its height, the last one cut by the client.
        int y = 0;
        // With no rows, the bands fall back to the scaled design row height, starting at the top.
        int height = form_->Tree().Scaled(TreeList::kDesignRowHeight);
        if (count > 0) {
            // With rows, the first band starts where the top row's rectangle does, and that row's
            // height sets every band.
            RECT first{LVIR_BOUNDS, 0, 0, 0};
            SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(top),
                         reinterpret_cast<LPARAM>(&first));
            y = first.top;
            height = first.bottom - first.top;
        }
        std::vector<int> bandTop;
        RowsSeen seen;
        // One band per row from the top index down to the client's bottom. Rows at or past the
        // count hold no node and are named "".
        for (int row = top; y < client.bottom; ++row, y += height) {
            bandTop.push_back(y);
            const NodeId k =
                row < count ? form_->Tree().Rows().NodeAt(static_cast<std::size_t>(row)) : kNoNode;
            seen.held.push_back(k == kNoNode ? "" : std::string(tree.Name(k)));
        }
        const auto width = static_cast<std::size_t>(client.right);
        const int bottom = client.bottom;
        // Whether the screen's lines from a show what the fresh drawing has from b.
        auto same = [&](int a, int b, int lines) {
            for (int line = 0; line < lines; ++line) {
                const auto at = screen.begin() + static_cast<std::ptrdiff_t>((a + line) * width);
                if (!std::equal(at, at + static_cast<std::ptrdiff_t>(width),
                                fresh.begin() + static_cast<std::ptrdiff_t>((b + line) * width))) {
                    return false;
                }
            }
            return true;
        };
        for (std::size_t i = 0; i < bandTop.size(); ++i) {
            // The last band may be cut by the client's bottom. With bands 20 high and a client 110
            // high, the band at 100 compares only 10 lines.
            const int lines = std::min(height, bottom - bandTop[i]);
            // A band that matches the fresh drawing at its own place shows the row held there.
            std::string name = same(bandTop[i], bandTop[i], lines) ? seen.held[i] : "?";
            // A stale band may sit off the rows' grid: it is named by the
            // row holding the middle of where the fresh drawing has it.
            for (int b = 0; name == "?" && b + lines <= bottom; ++b) {
                const auto row = static_cast<std::size_t>((b + lines / 2 - bandTop[0]) / height);
                if (row < bandTop.size() && same(bandTop[i], b, lines)) {
                    name = seen.held[row];
                }
            }
            seen.onScreen.push_back(name);
        }
        return seen;
    }
    // The list's client pixels: as its window shows them, or drawn afresh.
    static std::vector<std::uint32_t> ListPixels(HWND list, const RECT& client, bool fresh) {
        // A top-down 32-bit DIB the size of the client. Each pixel is one uint32, and rows carry
        // no padding at that depth.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = client.right;
        info.bmiHeader.biHeight = -client.bottom; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC window = GetDC(list);
        HDC memory = CreateCompatibleDC(window);
        void* bits = nullptr;
        // CreateDIBSection gives direct access to the pixels through bits, read once drawing is
        // done.
        HBITMAP picture = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HGDIOBJ kept = SelectObject(memory, picture);
        if (fresh) {
            // Wine's list draws its rows alone when printed, not the ground
            // below them, which its painting erases to its own colour first.
            const auto ground = static_cast<COLORREF>(SendMessageW(list, LVM_GETBKCOLOR, 0, 0));
            HBRUSH brush =
                CreateSolidBrush(ground == CLR_NONE ? GetSysColor(COLOR_WINDOW) : ground);
            FillRect(memory, &client, brush);
            DeleteObject(brush);
            // WM_PRINTCLIENT asks the list to draw its client area into the memory DC, from the
            // rows it holds now.
            SendMessageW(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory),
                         PRF_CLIENT | PRF_ERASEBKGND);
        } else {
            // The copy from the window's DC is what is on the screen at this moment.
            BitBlt(memory, 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
        }
        // GdiFlush makes GDI finish its drawing into the DIB before the pixels are read.
        GdiFlush();
        const auto* first = static_cast<const std::uint32_t*>(bits);
        std::vector<std::uint32_t> pixels(first, first + static_cast<std::size_t>(client.right) *
                                                             client.bottom);
        for (std::uint32_t& pixel : pixels) {
            pixel &= 0xFFFFFF; // the colour alone: what is blended leaves its alpha byte
        }
        // The DC's first bitmap is put back before the DIB is deleted, since a bitmap selected
        // into a DC is not deleted.
        SelectObject(memory, kept);
        DeleteObject(picture);
        DeleteDC(memory);
        ReleaseDC(list, window);
        return pixels;
    }
    // What the list hands out for a row's column, through its owner-data
    // callback: what a screen reader or LVM_GETITEMTEXT gets.
    std::wstring CellText(NodeId k, int column) const {
        // A node without a row, whose table is closed, gives a marker that is never a real cell's
        // text.
        const std::size_t row = form_->Tree().Rows().RowOf(k);
        if (row == kNoRow) {
            return L"(not shown)";
        }
        wchar_t buffer[512] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = 512;
        // LVM_GETITEMTEXTW returns the number of characters it copied, which sizes the string.
        const auto length =
            SendMessageW(Control("tree"), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return std::wstring(buffer, static_cast<std::size_t>(length));
    }
    // Whether the value column of k's row shows anything on the screen: a
    // pixel in it unlike the row's ground.
    bool ValueCellInked(NodeId k) {
        // The screen is read after only the painting that was asked for, as in SeenRows.
        Pump();
        const HWND list = Control("tree");
        UpdateWindow(list);
        RECT client{};
        GetClientRect(list, &client);
        const std::vector<std::uint32_t> screen = ListPixels(list, client, false);
        RECT row{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(list, LVM_GETITEMRECT, form_->Tree().Rows().RowOf(k),
                     reinterpret_cast<LPARAM>(&row));
        // The value column starts where column 0 ends, measured from the row's left. It ends where
        // column 1 ends or at the client's edge, whichever comes first.
        const int from = row.left + static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
        const int to = std::min<int>(
            client.right, from + static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0)));
        const auto width = static_cast<std::size_t>(client.right);
        // The row's ground is sampled one pixel below its top, at the value column's last pixel,
        // where no text reaches.
        const std::uint32_t ground = screen[static_cast<std::size_t>(row.top + 1) * width +
                                            static_cast<std::size_t>(to - 1)];
        // Inside the row's edges, where the focus rectangle runs.
        for (int y = std::max(0, static_cast<int>(row.top) + 2);
             y < std::min(row.bottom - 2, client.bottom); ++y) {
            // One pixel is kept clear at each side, as well as the two at the top and bottom.
            for (int x = from + 1; x < to - 1; ++x) {
                if (screen[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] !=
                    ground) {
                    return true;
                }
            }
        }
        return false;
    }
    void ExpectDrawnAsHeld(const char* step) {
        const RowsSeen seen = SeenRows();
        // A row left stale shows as another name or "?" in onScreen, and the step names where it
        // happened.
        EXPECT_EQ(seen.onScreen, seen.held) << step;
    }

    // The test's own folder in the temp directory, removed in TearDown.
    std::filesystem::path dir_;
    // The fixture's save, slot.sav, written in SetUp.
    std::filesystem::path save_;
    // Stands in for every dialog. Tests queue its answers and read the questions and errors it
    // records.
    RecordingWinSeam seam_;
    std::unique_ptr<TFormMain> form_;

    // Lets the driver use the fixture's protected members on the one Win32Form object it holds.
    friend class Win32Driver;
};

// The acts of the table of behaviours (tests/support/Behaviours.h) put to
// the window's controls through their own messages, and what they show read
// back; the Qt window's and the session's drivers run the same rows.
class Win32Driver : public behaviours::BehaviourDriver {
public:
    // Keeps a reference, so the fixture must outlive the driver.
    explicit Win32Driver(Win32Form& form) : f_(form) {}

    behaviours::FrontEnd End() const override { return behaviours::FrontEnd::Win32Window; }

    bool Start(const std::string& tasksIni) override {
        // A row starts from nothing: no failure, no log read at closing, no form. The folder is
        // emptied and made again with the row's tasks file.
        failure_.clear();
        closedLog_.clear();
        f_.form_.reset();
        f_.Pump();
        std::error_code error;
        // Removing the folder also drops SetUp's slot.sav, so each row has only the files it
        // makes.
        std::filesystem::remove_all(f_.dir_, error);
        if (!std::filesystem::create_directories(f_.dir_ / L"backups", error) ||
            !WriteFile(f_.dir_ / L"tasks.ini", tasksIni)) {
            failure_ = "cannot make the test's folder";
            return false;
        }
        // Every queue and record of the seam is cleared, and the answers go back to confirming
        // saves and refusing overwrites.
        RecordingWinSeam& seam = f_.seam_;
        seam.openAnswers.clear();
        seam.changesAnswers.clear();
        seam.changesQuestions.clear();
        seam.overwriteQuestions.clear();
        seam.errors.clear();
        seam.errorsOverShownWindow.clear();
        seam.confirmAnswer = true;
        seam.overwriteAnswer = false;
        // A new window with no save named at start, as a fresh program run shows it.
        f_.MakeForm();
        return true;
    }
    std::filesystem::path Folder() const override { return f_.dir_; }
    std::string Shown(const std::filesystem::path& path) const override { return f_.Shown(path); }

    void Do(const behaviours::Act& act) override {
        using Kind = behaviours::Act::Kind;
        switch (act.kind) {
        case Kind::Open:
            // The answer to a possible save-changes question is queued before the click that may
            // ask it.
            f_.seam_.changesAnswers = {act.changes};
            f_.Open(f_.dir_ / act.text);
            f_.seam_.openAnswers.clear(); // an open the question stopped takes no file
            break;
        case Kind::Select: {
            // The row names entries in UTF-8, while the tree holds its names in Cp1252 bytes, so
            // the name is converted before the search.
            const NodeId k = f_.NodeNamed(Cp1252Of(act.text));
            if (k == kNoNode) {
                failure_ = "no entry named " + act.text;
                break;
            }
            f_.SelectNode(k);
            if (f_.form_->FocusedNode() != k) {
                failure_ = "selecting " + act.text + " did not focus it";
            }
            break;
        }
        case Kind::TypeValue:
            // TypeValue leaves the box afterwards, which commits the value.
            f_.TypeInto("EditData", Widen(act.text));
            break;
        // ValueInBox sets the text but keeps the focus in the box, so nothing is committed yet.
        case Kind::ValueInBox:
            SetFocus(f_.Control("EditData"));
            SendMessageW(f_.Control("EditData"), WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>(Widen(act.text).c_str()));
            f_.Pump();
            break;
        case Kind::TypeSaveName:
            f_.TypeInto("EditFileName", Widen(act.text));
            break;
        case Kind::Level:
            f_.Choose("ComboBoxLevel", act.index);
            break;
        case Kind::Task:
            f_.Choose("comboboxTasks", act.index);
            break;
        case Kind::Find:
            FindText(Widen(act.text), act.flag);
            break;
        case Kind::FindAgain:
            // FindAgain is Enter in the find box, with Shift held when the act's flag is set.
            SetFocus(f_.Control("findBox"));
            f_.Key(VK_RETURN, false, act.flag);
            break;
        case Kind::Undo:
        case Kind::Redo:
            // Undo and redo are Ctrl+Z and Ctrl+Y with the tree focused.
            SetFocus(f_.Control("tree"));
            f_.Key(act.kind == Kind::Undo ? 'Z' : 'Y', true);
            break;
        case Kind::Save:
            // The answers to the confirm and overwrite questions are set before the Save click
            // that may ask them.
            f_.seam_.confirmAnswer = act.confirm;
            f_.seam_.overwriteAnswer = act.overwrite;
            f_.Click("btnSave");
            break;
        case Kind::Settle:
            Settle();
            break;
        case Kind::BoxOpen:
            // A modal box disables the window it is over until it is answered.
            EnableWindow(f_.form_->Handle(), FALSE);
            break;
        case Kind::BoxClose:
            EnableWindow(f_.form_->Handle(), TRUE);
            f_.Pump();
            break;
        case Kind::Close:
            // The queued answer serves a save-changes question the close may ask.
            f_.seam_.changesAnswers = {act.changes};
            Close();
            break;
        case Kind::DiskWrite:
        case Kind::DiskRemove:
            // Disk changes are made by the row runner itself, not through the window.
            break; // the runner's: another program's
        }
    }

    std::vector<behaviours::SeenLine> Log() const override {
        // After the window is gone, the log read while it was being destroyed is what the row
        // sees.
        if (Closed()) {
            return closedLog_;
        }
        return LogNow();
    }
    std::string SelectedName() const override {
        // kNoNode gives an empty name. Otherwise the Cp1252 name goes through UTF-16 to UTF-8.
        const NodeId k = f_.form_->FocusedNode();
        return k == kNoNode ? std::string()
                            : Narrow(FromCp1252(f_.form_->Session().Document().Tree().Name(k)));
    }
    std::optional<std::string> ValueText() const override {
        return Narrow(f_.TextOf(f_.Control("EditData")));
    }
    std::optional<std::string> FindNote() const override {
        return Narrow(f_.TextOf(f_.Control("findNote")));
    }
    std::optional<std::string> Title() const override { return f_.Title(); }
    // True when the title ends in "*" followed by the program's name, with something before them.
    bool MarkedUnsaved() const override {
        const std::string title = f_.Title();
        const std::string mark = std::string("*") + behaviours::kProgram;
        return title.size() > mark.size() &&
               title.compare(title.size() - mark.size(), mark.size(), mark) == 0;
    }
    // The form object outlives its window, and IsWindow tells when the window is gone.
    bool Closed() const override { return !IsWindow(f_.form_->Handle()); }
    std::vector<std::string> ChangesQuestions() const override { return f_.seam_.changesQuestions; }
    std::vector<std::string> Errors() const override {
        std::vector<std::string> errors;
        // Only the texts are compared; the titles are dropped.
        for (const auto& [title, text] : f_.seam_.errors) {
            errors.push_back(text);
        }
        return errors;
    }
    std::string Failure() const override { return failure_; }

private:
    static std::string Cp1252Of(const std::string& utf8) {
        // Empty when the text has no Cp1252 form.
        return ToCp1252(Widen(utf8)).value_or(std::string());
    }
    // One seen line per log line. A line past the end of the bold list counts as not bold.
    std::vector<behaviours::SeenLine> LogNow() const {
        std::vector<behaviours::SeenLine> lines;
        const std::vector<std::string> shown = f_.LogLines();
        const std::vector<bool> bold = f_.form_->Log().BoldLines();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            lines.push_back({shown[i], i < bold.size() && bold[i]});
        }
        return lines;
    }
    void FindText(const std::wstring& text, bool valuesToo) {
        SetFocus(f_.Control("tree"));
        // Ctrl+F with the tree focused must both show the find box and focus it; if not, the row
        // fails here.
        f_.Key('F', true);
        const HWND box = f_.Control("findBox");
        if (!IsWindowVisible(box) || GetFocus() != box) {
            failure_ = "Ctrl+F did not show and focus the find box";
            return;
        }
        const bool checked =
            SendMessageW(f_.Control("findValues"), BM_GETCHECK, 0, 0) == BST_CHECKED;
        // The check box is clicked only when it differs from what the row wants. The click takes
        // the focus, so it is handed back to the box.
        if (checked != valuesToo) {
            f_.Click("findValues");
            SetFocus(box);
        }
        // The box is emptied, then each character goes in as WM_CHAR with a pump after it, so the
        // find acts on every keystroke as it would on typing.
        SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        for (const wchar_t c : text) {
            SendMessageW(box, WM_CHAR, c, 1);
            f_.Pump();
        }
    }
    // Past the settle time, and on until the log has stood still for four
    // times that: a change told late or twice shows.
    void Settle() {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        std::vector<std::string> last = f_.LogLines();
        auto still = start;
        // The log must stand unchanged for four settle times. If kDiskSettleMs were 200, that
        // would be 800 ms, checked every 50 ms.
        const auto quiet = std::chrono::milliseconds(4 * kDiskSettleMs);
        // Gives up after ten seconds even if the log keeps changing.
        while (Clock::now() - start < std::chrono::seconds(10)) {
            // The condition is never true, so this pumps for a quarter of the settle time per
            // round.
            f_.PumpUntil([] { return false; }, kDiskSettleMs / 4);
            const std::vector<std::string> now = f_.LogLines();
            // Any change restarts the quiet time from now.
            if (now != last) {
                last = now;
                still = Clock::now();
            }
            if (Clock::now() - still > quiet) {
                return;
            }
        }
    }
    // The log is read as the window goes, before its controls do.
    void Close() {
        // The hook is a plain function, and this static pointer is how it finds the driver during
        // the close.
        closing_ = this;
        // A WH_CALLWNDPROC hook on this thread sees each sent message before the window procedure
        // handles it. So WM_DESTROY is seen while the log control still exists.
        HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &Win32Driver::SeeDestroy, nullptr,
                                       GetCurrentThreadId());
        // WM_CLOSE goes through the form's own close handling, which may ask about unsaved changes
        // through the seam.
        SendMessageW(f_.form_->Handle(), WM_CLOSE, 0, 0);
        f_.Pump();
        if (hook != nullptr) {
            UnhookWindowsHookEx(hook);
        }
        closing_ = nullptr;
        // If the window went but the hook read nothing, the row is told so instead of comparing an
        // empty log.
        if (Closed() && closedLog_.empty()) {
            failure_ = "the window went before its log could be read";
        }
    }
    static LRESULT CALLBACK SeeDestroy(int code, WPARAM w, LPARAM l) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(l);
        // Only the form's own WM_DESTROY counts. Its child controls get one each, but later.
        if (code == HC_ACTION && closing_ != nullptr && call->message == WM_DESTROY &&
            call->hwnd == closing_->f_.form_->Handle()) {
            closing_->closedLog_ = closing_->LogNow();
        }
        // Passed on in every case, so other hooks on the thread still see the message.
        return CallNextHookEx(nullptr, code, w, l);
    }

    // One per program, set only while Close runs.
    static inline Win32Driver* closing_ = nullptr;
    Win32Form& f_;
    std::vector<behaviours::SeenLine> closedLog_;
    std::string failure_;
};

TEST_F(Win32Form, TheTableOfBehavioursShowsAndWritesAsEachRowSays) {
    // ReadFile gives "<missing>" for an absent file, which the assertion turns into a clear
    // failure.
    const std::string bad = ReadFile(velmoria::testing::ThisProgramsFolder() / L"six-lines.sav");
    ASSERT_NE(bad, "<missing>") << "the bad input beside the test program";
    Win32Driver driver(*this);
    // Each row is run through the driver: its acts are done on the window, and what the window
    // shows is read back.
    for (const behaviours::Case& c : behaviours::Cases(bad)) {
        SCOPED_TRACE(c.name);
        const behaviours::RowOutcome outcome = behaviours::RunRow(driver, c);
        // A skipped row is printed with its reason and checked no further.
        if (outcome.skipped) {
            std::cout << "[ skipped  ] " << c.name << ": " << *outcome.skipped << "\n";
            continue;
        }
        // A known difference is printed, but the row is still checked and its failures are
        // reported.
        if (outcome.knownDifference != nullptr) {
            std::cout << "[ differs  ] " << c.name << ": " << outcome.knownDifference << "\n";
        }
        for (const std::string& failure : outcome.Failures()) {
            ADD_FAILURE() << failure;
        }
    }
}

// The Open dialog starts in the folder of the file opened last, also in the
// next run, as the Qt window's does; a folder that went away is passed over.
TEST_F(Win32Form, OpenDialogStartsInTheFolderOpenedLastAlsoInTheNextRun) {
    // Opening a file sets the folder the dialog remembers.
    Open(save_);
    ASSERT_TRUE(form_->Session().IsOpen());
    // A new form stands for the program's next run. The remembered folder must outlive the form.
    MakeForm();       // the next run
    // No answer is queued, so the dialog is cancelled, but the seam still records the folder it
    // started in.
    Click("btnOpen"); // cancelled
    // One folder per dialog shown so far: the first Open and this one.
    ASSERT_EQ(seam_.openFolders.size(), 2u);
    EXPECT_EQ(seam_.openFolders.back(), dir_);
    EXPECT_EQ(seam_.openFilters.back(), "Velmoria Saved Games");

    const std::filesystem::path gone = dir_ / L"gone";
    ASSERT_TRUE(std::filesystem::create_directories(gone));
    ASSERT_TRUE(WriteFile(gone / L"b.sav", cases::Save()));
    Open(gone / L"b.sav");
    ASSERT_TRUE(form_->Session().IsOpen());
    MakeForm();
    // The folder is removed after the form is made but before the dialog shows.
    std::filesystem::remove_all(gone);
    Click("btnOpen");
    // Four dialogs by now. The last must not start in the removed folder, nor in an empty path.
    ASSERT_EQ(seam_.openFolders.size(), 4u);
    EXPECT_NE(seam_.openFolders.back(), gone);
    EXPECT_FALSE(seam_.openFolders.back().empty());
}

TEST_F(Win32Form, OpenShowsTheSaveAndTheTitleMarksUnsavedChanges) {
    EXPECT_EQ(Title(), "Velmoria Saved Game Editor");
    // No save is open, so the save-name box is disabled.
    EXPECT_FALSE(IsWindowEnabled(Control("EditFileName")));
    Open(save_);
    EXPECT_EQ(Title(), "slot.sav - Velmoria Saved Game Editor");
    EXPECT_EQ(TextOf(Control("EditFileName")), L"Slot 1 - 3:25");
    EXPECT_EQ(SendMessageW(Control("ComboBoxLevel"), CB_GETCURSEL, 0, 0), 1);
    // Three top-level rows, with every table closed.
    EXPECT_EQ(SendMessageW(Control("tree"), LVM_GETITEMCOUNT, 0, 0), 3) << "tables closed";
    // Node 1 carries no value, so the box shows a placeholder and is disabled.
    SelectNode(1);
    EXPECT_EQ(TextOf(Control("EditData")), L"<No Value>");
    EXPECT_FALSE(IsWindowEnabled(Control("EditData"))) << "an entry without a value";
    SelectNode(4);
    EXPECT_EQ(TextOf(Control("EditData")), L"5");
    EXPECT_TRUE(IsWindowEnabled(Control("EditData")));
    // Changing the level is an edit, and the title gains a star after the file name.
    Choose("ComboBoxLevel", 5);
    EXPECT_EQ(Title(), "slot.sav* - Velmoria Saved Game Editor");
    SetFocus(Control("tree"));
    // Ctrl+Z on the tree undoes it. The star goes, since the document matches the file again.
    Key('Z', true);
    EXPECT_EQ(Title(), "slot.sav - Velmoria Saved Game Editor") << "undone back to the file";
    EXPECT_EQ(SendMessageW(Control("ComboBoxLevel"), CB_GETCURSEL, 0, 0), 1);
    // Ctrl+Shift+Z redoes, as Ctrl+Y does.
    Key('Z', true, true);
    EXPECT_EQ(SendMessageW(Control("ComboBoxLevel"), CB_GETCURSEL, 0, 0), 5) << "Ctrl+Shift+Z";
}

TEST_F(Win32Form, ASaveNamedAtStartShowsAsOpenShowsIt) {
    // A file that is not a saved game, for the refusal case.
    ASSERT_TRUE(WriteFile(dir_ / L"not.sav", "not a saved game"));
    struct Case {
        const char* name;
        std::filesystem::path path;
        bool opens;
        bool errorBox;
    };
    // A save that opens, a file that is refused and a path with no file.
    const Case table[] = {
        {"opens", save_, true, false},
        {"refused", dir_ / L"not.sav", false, false},
        {"missing", dir_ / L"gone.sav", false, true},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // What Open shows for the file, to hold the start's open to.
        seam_.errors.clear();
        // First the reference: a fresh form opens the path through OpenFile, and everything it
        // shows is kept.
        MakeForm();
        form_->OpenFile(c.path);
        Pump();
        const std::vector<std::string> lines = LogLines();
        const std::vector<bool> bold = form_->Log().BoldLines();
        const std::string title = Title();
        // A copy, since the seam's record is cleared before the second half.
        const auto errors = seam_.errors;
        const std::wstring name = TextOf(Control("EditFileName"));
        const auto rows = SendMessageW(Control("tree"), LVM_GETITEMCOUNT, 0, 0);

        // As the program starts: the read begins before the window is made.
        // A save read well is taken in before the window first shows; the
        // others after, so their error box has the window behind it.
        seam_.errors.clear();
        seam_.errorsOverShownWindow.clear();
        // Reading starts as the SaveOpening is made, before the window exists.
        SaveOpening opening(c.path);
        if (c.opens) {
            // Waits at most 500 rounds of 10 ms, five seconds, and only for the case expected to
            // open.
            for (int i = 0; i < 500 && !opening.ReadWell(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_TRUE(opening.ReadWell());
        }
        MakeForm(&opening);
        EXPECT_TRUE(IsWindowVisible(form_->Handle()));
        // Only the missing file shows an error box, and it must have the shown window behind it:
        // one entry, true.
        EXPECT_EQ(seam_.errorsOverShownWindow, std::vector<bool>(c.errorBox ? 1 : 0, true));
        EXPECT_EQ(LogLines(), lines);
        EXPECT_EQ(form_->Log().BoldLines(), bold);
        EXPECT_EQ(Title(), title);
        EXPECT_EQ(seam_.errors, errors);
        EXPECT_EQ(TextOf(Control("EditFileName")), name);
        EXPECT_EQ(SendMessageW(Control("tree"), LVM_GETITEMCOUNT, 0, 0), rows);
        EXPECT_EQ(form_->Session().IsOpen(), c.opens);
        EXPECT_EQ(IsWindowEnabled(Control("EditFileName")) != FALSE, c.opens);
        EXPECT_EQ(seam_.errors.size(), c.errorBox ? 1u : 0u);
        if (c.opens) {
            EXPECT_EQ(title, "slot.sav - Velmoria Saved Game Editor");
            EXPECT_EQ(rows, 3) << "tables closed";
            // The session taken in is the one the window edits and saves.
            SelectNode(4);
            EXPECT_EQ(TextOf(Control("EditData")), L"5");
            TypeInto("EditData", L"7");
            EXPECT_EQ(Title(), "slot.sav* - Velmoria Saved Game Editor");
            Click("btnSave");
            SaveDocument saved;
            // Read back by a separate SaveDocument, so the check is on the file itself.
            ASSERT_EQ(saved.Open(save_), OpenResult::Accepted);
            EXPECT_EQ(saved.Tree().Value(4), "7");
            EXPECT_EQ(Title(), "slot.sav - Velmoria Saved Game Editor");
        } else if (!c.errorBox) {
            // The refusal keeps the "Opened file" line first and ends in a bold line.
            EXPECT_EQ(lines.front(), "Opened file \"" + Shown(c.path) + "\"");
            EXPECT_TRUE(bold.back()) << "the refusal";
        } else {
            EXPECT_EQ(title, "Velmoria Saved Game Editor");
            // The error box's text must name the missing file.
            EXPECT_NE(errors.front().second.find("gone.sav"), std::string::npos)
                << errors.front().second;
        }
    }
}

TEST_F(Win32Form, TheTreeNeverScrollsAcross) {
    // The columns fill the list, whether a vertical scroll bar is there or
    // not, however the save came in.
    std::vector<std::string> many = velmoria::testing::Header();
    // A table and 200 entries, enough rows to need a vertical scroll bar once the table is open.
    many.push_back("Table|saved.Global");
    for (int i = 0; i < 200; ++i) {
        many.push_back("saved.Global.entry" + std::to_string(i) + "|" + std::to_string(i));
    }
    const std::filesystem::path big = dir_ / L"big.sav";
    ASSERT_TRUE(WriteFile(big, velmoria::testing::SaveBytes(many)));
    // The two columns together must be exactly as wide as the client, and the list must have no
    // horizontal scroll bar.
    auto fits = [this](const char* how) {
        SCOPED_TRACE(how);
        const HWND list = Control("tree");
        RECT client{};
        GetClientRect(list, &client);
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0) +
                      SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0),
                  client.right - client.left);
        EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & WS_HSCROLL, 0);
    };
    fits("no save");
    // Each save is named at start, then the other one is opened after, so both ways of coming in
    // are checked for both saves.
    for (const std::filesystem::path& path : {big, save_}) {
        SCOPED_TRACE(path.filename().string());
        SaveOpening opening(path);
        for (int i = 0; i < 500 && !opening.ReadWell(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        MakeForm(&opening);
        fits("named at start");
        Open(path == big ? save_ : big);
        Pump();
        fits("opened after");
    }
    SelectNode(1); // the big save's table opened (the last opened): rows enough to scroll
    Pump();
    // Opening the big save's table must bring in a vertical scroll bar, and the columns must still
    // fit beside it.
    EXPECT_NE(GetWindowLongPtrW(Control("tree"), GWL_STYLE) & WS_VSCROLL, 0);
    fits("a table opened");
}

TEST_F(Win32Form, AnotherScreensDpiLaysTheWindowOutAgainAtThatScale) {
    Open(save_);
    SelectNode(4);
    // Up to 192 and back down to 96, so both directions are laid out.
    for (const UINT dpi : {192u, 96u}) {
        SCOPED_TRACE(dpi);
        RECT frame{};
        GetWindowRect(form_->Handle(), &frame);
        // The size Windows suggests: the window scaled with the screen.
        const auto scale = [&](LONG v) { return MulDiv(v, static_cast<int>(dpi), form_->Dpi()); };
        RECT suggested{frame.left, frame.top, frame.left + scale(frame.right - frame.left),
                       frame.top + scale(frame.bottom - frame.top)};
        // The new DPI goes in both words of wParam and the suggested frame in lParam, as the
        // system sends the message.
        SendMessageW(form_->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        Pump();
        const auto s = [&](int design) { return MulDiv(design, static_cast<int>(dpi), 96); };
        EXPECT_EQ(form_->Dpi(), dpi);
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control("EditData"), WM_GETFONT, 0, 0)),
                   sizeof(font), &font);
        // An 8-point font: the negative height is the character height in pixels. At 192 DPI, 8 ×
        // 192 / 72 = 21.3, so -21. At 96 it is -11.
        EXPECT_EQ(font.lfHeight, -MulDiv(8, static_cast<int>(dpi), 72));
        // The buttons keep their scaled distance from the panel's right edge.
        RECT panel{};
        GetClientRect(Control("pnlContainer"), &panel);
        RECT save{};
        GetWindowRect(Control("btnSave"), &save);
        // The two corner points are mapped from screen coordinates into the panel's client
        // coordinates.
        MapWindowPoints(nullptr, Control("pnlContainer"), reinterpret_cast<POINT*>(&save), 2);
        // 11 design pixels: 22 at 192 DPI and 11 at 96.
        EXPECT_EQ(panel.right - save.right, s(11));
        EXPECT_EQ(save.bottom - save.top, s(45));
        // The tree: its rows at the new height, the selection kept, no scroll across.
        const HWND list = Control("tree");
        RECT row{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
        EXPECT_EQ(row.bottom - row.top, s(TreeList::kDesignRowHeight));
        // The layout must keep node 4 focused.
        EXPECT_EQ(form_->FocusedNode(), 4u);
        RECT client{};
        GetClientRect(list, &client);
        // The name column at its scaled width, the value column the rest.
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), s(kNameColumnDesignWidth));
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0) +
                      SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0),
                  client.right - client.left);
        EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & WS_HSCROLL, 0);
    }
}

TEST_F(Win32Form, ATaskJumpsToItsEntryAndATaskNotInTheSaveCannotBeChosen) {
    Open(save_);
    // The Lives task names dartLives, node 4, which is focused and becomes the task's node.
    Choose("comboboxTasks", kTaskLives);
    EXPECT_EQ(form_->FocusedNode(), 4u);
    EXPECT_EQ(form_->TaskNode(), 4u);
    EXPECT_EQ(TextOf(Control("EditData")), L"5");
    // A task whose entry is not in the save leaves the box with no choice and the selection where
    // it was.
    Choose("comboboxTasks", kTaskNothing);
    EXPECT_EQ(SendMessageW(Control("comboboxTasks"), CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(form_->FocusedNode(), 4u) << "the selection stays";
    EXPECT_EQ(form_->TaskNode(), kNoNode);
    // As in the Qt window: a task that did nothing says why.
    EXPECT_EQ(LogLines().back(), "Not in this save: " + form_->TaskItemNames()[kTaskNothing]);
    Choose("comboboxTasks", kTaskRank);
    EXPECT_EQ(form_->FocusedNode(), 3u);
    // Selecting a node by hand clears the task box.
    SelectNode(0);
    EXPECT_EQ(SendMessageW(Control("comboboxTasks"), CB_GETCURSEL, 0, 0), CB_ERR)
        << "moving away clears the task";
}

TEST_F(Win32Form, UnsavedChangesAreAskedAboutOnCloseAndOnOpen) {
    struct Case {
        const char* name;
        bool onClose; // else on Open of another file
        SaveChangesAnswer answer;
        bool goesOn;    // closed, or the other file opened
        bool fileSaved; // the change written first
    };
    // Each way of leaving, with each answer to the question.
    const Case rows[] = {
        {"close, Yes", true, SaveChangesAnswer::Save, true, true},
        {"close, No", true, SaveChangesAnswer::Discard, true, false},
        {"close, Cancel", true, SaveChangesAnswer::Cancel, false, false},
        {"open, Yes", false, SaveChangesAnswer::Save, true, true},
        {"open, No", false, SaveChangesAnswer::Discard, true, false},
        {"open, Cancel", false, SaveChangesAnswer::Cancel, false, false},
    };
    const std::filesystem::path other = dir_ / L"other.sav";
    // A second save whose save name is "Other", for the open cases.
    ASSERT_TRUE(WriteFile(other, cases::Save(cases::Entries(), "Other")));
    // The file expected after saving 8 into entry 0.
    const std::string edited = cases::Written(cases::With(cases::Entries(), 0, "first.entry|8"));
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        // Each row starts from the unedited file and a new form.
        ASSERT_TRUE(WriteFile(save_, cases::Save()));
        MakeForm();
        seam_.changesQuestions.clear();
        seam_.changesAnswers = {c.answer};
        Open(save_);
        SelectNode(0);
        // The edit is still in the box: it counts as made.
        SetFocus(Control("EditData"));
        // The text is put in without leaving the box. The close or the open must still count it as
        // an edit.
        SendMessageW(Control("EditData"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"8"));
        const std::string before = c.onClose ? "closing" : "opening another file";
        if (c.onClose) {
            SendMessageW(form_->Handle(), WM_CLOSE, 0, 0);
            Pump();
            // The window is gone exactly when the answer lets the close go on.
            EXPECT_EQ(!IsWindow(form_->Handle()), c.goesOn);
        } else {
            Open(other);
            // The other file is open exactly when the answer lets the open go on.
            EXPECT_EQ(form_->Session().Path() == other, c.goesOn);
            // A cancelled open leaves its queued path unused, so it is cleared.
            seam_.openAnswers.clear();
        }
        // Exactly one question, and its wording names the file and what is about to happen.
        ASSERT_EQ(seam_.changesQuestions.size(), 1u);
        EXPECT_EQ(seam_.changesQuestions[0], "Save changes to \"slot.sav\" before " + before + "?");
        // The file on disk holds the edit only when the answer was to save.
        EXPECT_EQ(ReadFile(save_), c.fileSaved ? edited : cases::Save());
    }
}

TEST_F(Win32Form, NothingToSaveAsksNothing) {
    Open(save_);
    SendMessageW(form_->Handle(), WM_CLOSE, 0, 0);
    Pump();
    // With no changes the window closes without asking anything.
    EXPECT_FALSE(IsWindow(form_->Handle()));
    EXPECT_TRUE(seam_.changesQuestions.empty());
}

TEST_F(Win32Form, ASaveChangedOnDiskIsOverwrittenOnlyWhenThePlayerSaysSo) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        ASSERT_TRUE(WriteFile(save_, cases::Save()));
        MakeForm();
        seam_.overwriteQuestions.clear();
        seam_.overwriteAnswer = yes;
        Open(save_);
        SelectNode(3);
        TypeInto("EditData", L"9");
        // The game writes its own progress meanwhile.
        const std::string game = cases::Save(cases::With(cases::Entries(), 0, "first.entry|70"));
        ASSERT_TRUE(WriteFile(save_, game));
        // Saving finds the change on disk and asks before writing over it.
        Click("btnSave");
        ASSERT_EQ(seam_.overwriteQuestions.size(), 1u);
        EXPECT_EQ(seam_.overwriteQuestions[0],
                  "The file \"" + Shown(save_) +
                      "\" was changed by another program after it was opened. Overwrite it "
                      "with your changes?");
        if (yes) {
            // Yes writes the player's change to rank.
            EXPECT_EQ(ReadFile(save_),
                      cases::Written(cases::With(cases::Entries(), 3, "saved.Global.rank|9")));
            EXPECT_TRUE(Logged("Saved changes to file"));
        } else {
            // No leaves the game's file as the game wrote it, and the change stays unsaved.
            EXPECT_EQ(ReadFile(save_), game);
            EXPECT_TRUE(
                Logged("The save was not written: the file was changed by another program"));
            EXPECT_TRUE(form_->HasUnsavedChanges());
        }
    }
}

TEST_F(Win32Form, AFileChangedOnDiskIsReadAgainUnlessThePlayerHasChanges) {
    Open(save_);
    SelectNode(4);
    const std::string changed =
        "The file \"" + Shown(save_) + "\" was changed on disk by another program";
    // Another program writes the save: no changes of the player's, so it is read again.
    ASSERT_TRUE(WriteFile(
        save_, cases::Save(cases::With(cases::Entries(), 4, "saved.Global.dartLives|50"))));
    // The file watch notices the write, and with no changes of the player's the file is read
    // again. The wait is up to ten seconds.
    ASSERT_TRUE(PumpUntil([&] { return Logged("Read the file again: \"" + Shown(save_) + "\""); }))
        << ::testing::PrintToString(LogLines());
    EXPECT_TRUE(Logged(changed));
    // Reading again keeps the log, the selection and the box showing the selected entry's new
    // value.
    EXPECT_EQ(LogLines().front(), "Opened file \"" + Shown(save_) + "\"") << "the log is kept";
    EXPECT_EQ(form_->FocusedNode(), 4u) << "the selection is kept";
    EXPECT_EQ(TextOf(Control("EditData")), L"50");
    // No error box for a change on disk.
    EXPECT_TRUE(seam_.errors.empty());

    // With a change of the player's, the save shown stays.
    SelectNode(3);
    TypeInto("EditData", L"9");
    const std::size_t before = LogLines().size();
    ASSERT_TRUE(WriteFile(
        save_, cases::Save(cases::With(cases::Entries(), 4, "saved.Global.dartLives|60"))));
    ASSERT_TRUE(PumpUntil([&] {
        return Logged("Your unsaved changes are kept; saving asks before writing over the "
                      "changed file");
    }));
    // Exactly two lines more, and the document keeps the player's value.
    EXPECT_EQ(LogLines().size(), before + 2);
    EXPECT_EQ(form_->Session().Document().Tree().Value(3), "9");
    EXPECT_TRUE(form_->HasUnsavedChanges());

    // Gone.
    std::filesystem::remove(save_);
    // A removed file is reported, but the save shown stays open.
    ASSERT_TRUE(PumpUntil([&] {
        return Logged("The file \"" + Shown(save_) +
                      "\" was removed or renamed on disk by another program");
    }));
    EXPECT_TRUE(form_->Session().IsOpen());
}

TEST_F(Win32Form, TheEditorsOwnSaveIsNoChangeOnDisk) {
    Open(save_);
    SelectNode(3);
    TypeInto("EditData", L"9");
    Click("btnSave");
    ASSERT_TRUE(Logged("Saved changes to file"));
    const std::size_t lines = LogLines().size();
    // Longer than the watch's settling time.
    PumpUntil([] { return false; }, 800);
    EXPECT_EQ(LogLines().size(), lines) << ::testing::PrintToString(LogLines());
}

TEST_F(Win32Form, ADroppedFileOpensAsOpenDoes) {
    const std::filesystem::path other = dir_ / L"other.sav";
    ASSERT_TRUE(WriteFile(other, cases::Save(cases::Entries(), "Other")));
    // Two files dropped: only the first opens, and the log says how many were ignored.
    Drop({save_, other});
    EXPECT_EQ(form_->Session().Path(), save_);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "Opened file \"" + Shown(save_) + "\"",
                              "Dropped 2 files: opened only the first, ignored the other 1"}));
    // With a change unsaved, the drop asks as Open does; Cancel keeps the save.
    SelectNode(3);
    TypeInto("EditData", L"9");
    // With unsaved changes a drop asks as Open does. Cancel keeps the open save.
    seam_.changesAnswers = {SaveChangesAnswer::Cancel};
    Drop({other});
    EXPECT_EQ(form_->Session().Path(), save_);
    ASSERT_EQ(seam_.changesQuestions.size(), 1u);
    // Discard opens the dropped file and shows its save name.
    seam_.changesAnswers = {SaveChangesAnswer::Discard};
    Drop({other});
    EXPECT_EQ(form_->Session().Path(), other);
    EXPECT_EQ(TextOf(Control("EditFileName")), L"Other");
}

TEST_F(Win32Form, CtrlFFindsByNameAndEscapeClosesTheBox) {
    Open(save_);
    SetFocus(Control("tree"));
    Key('F', true);
    ASSERT_TRUE(IsWindowVisible(Control("findBox")));
    EXPECT_EQ(GetFocus(), Control("findBox"));
    // Tab goes from the tree to the find box and its check box, then to the panel.
    HWND next = Control("tree");
    for (const char* name : {"findBox", "findValues", "findNote", "pnlContainer", "MemoLog"}) {
        next = GetWindow(next, GW_HWNDNEXT);
        EXPECT_EQ(next, Control(name)) << name;
    }
    // Setting the box's text makes the edit report a change, so the find runs without any typing.
    SendMessageW(Control("findBox"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"dartlives"));
    Pump();
    // "dartlives" finds saved.Global.dartLives, node 4, whatever the case of its letters, and
    // opens its table.
    EXPECT_EQ(form_->FocusedNode(), 4u) << "found in a closed table, which opens";
    EXPECT_EQ(TextOf(Control("findNote")), L"");
    SendMessageW(Control("findBox"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"no such"));
    Pump();
    // No match: the note says so and the selection stays.
    EXPECT_EQ(TextOf(Control("findNote")), L"Not found");
    EXPECT_EQ(form_->FocusedNode(), 4u);
    SetFocus(Control("findBox"));
    // Escape hides the box and gives the focus back to the tree.
    Key(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(Control("findBox")));
    EXPECT_EQ(GetFocus(), Control("tree"));
}

TEST_F(Win32Form, ALongValueIsHeldApartAndReplacedWhole) {
    // Five characters over the long-value limit, so the box holds the value apart.
    const std::string big(ValueBox::kLongValue + 5, 'x');
    std::vector<std::string> entries = cases::Entries();
    entries[0] = "first.entry|" + big;
    ASSERT_TRUE(WriteFile(save_, cases::Save(entries)));
    Open(save_);
    SelectNode(0);
    ASSERT_TRUE(form_->ValueEditor().HoldsLongValue());
    const std::wstring shown = TextOf(Control("EditData"));
    // The box shows the first kShownStart characters, an ellipsis and the value's full length in
    // characters.
    EXPECT_EQ(shown, std::wstring(ValueBox::kShownStart, L'x') + L"\u2026 (" +
                         std::to_wstring(big.size()) + L" characters)");
    EXPECT_EQ(form_->ValueEditor().Value().size(), big.size());
    // Leaving the box unchanged changes nothing.
    SetFocus(Control("EditData"));
    SetFocus(Control("tree"));
    Pump();
    EXPECT_FALSE(form_->HasUnsavedChanges());

    // A typed key replaces the whole value; undo in the box brings it back.
    SetFocus(Control("EditData"));
    // One typed key replaces the whole held value, not just what is shown.
    SendMessageW(Control("EditData"), WM_CHAR, L'Q', 1);
    EXPECT_FALSE(form_->ValueEditor().HoldsLongValue());
    EXPECT_EQ(TextOf(Control("EditData")), L"Q");
    SendMessageW(Control("EditData"), WM_CHAR, 0x1A, 1); // Ctrl+Z
    EXPECT_TRUE(form_->ValueEditor().HoldsLongValue());
    EXPECT_EQ(form_->ValueEditor().Value().size(), big.size());
    // 0x08 is Backspace, and it clears everything.
    SendMessageW(Control("EditData"), WM_CHAR, 0x08, 1); // Backspace: all of it goes
    EXPECT_EQ(TextOf(Control("EditData")), L"");
    SendMessageW(Control("EditData"), WM_CHAR, L'7', 1);
    SetFocus(Control("tree"));
    Pump();
    EXPECT_EQ(form_->Session().Document().Tree().Value(0), "7");
    const std::vector<std::string> lines = LogLines();
    // The log cuts the long old value at 200 characters, adds the ellipsis in UTF-8 and gives the
    // full size in bytes.
    EXPECT_EQ(lines.back(), "Changed: first.entry from: " + std::string(200, 'x') +
                                "\xe2\x80\xa6 (" + std::to_string(big.size()) + " bytes) to: 7");

    // A paste that makes a long value is held apart too, and stored whole.
    SelectNode(3);
    // The clipboard holds a text as long as the first long value.
    ASSERT_TRUE(SetClipboardText(form_->Handle(), std::wstring(big.size(), L'y')));
    SetFocus(Control("EditData"));
    // EM_SETSEL 0, -1 selects the whole box, so the paste replaces everything in it.
    SendMessageW(Control("EditData"), EM_SETSEL, 0, -1);
    SendMessageW(Control("EditData"), WM_CHAR, 0x16, 1); // Ctrl+V
    EXPECT_TRUE(form_->ValueEditor().HoldsLongValue());
    SetFocus(Control("tree"));
    Pump();
    // The pasted value is stored whole, not the shortened form the box shows.
    EXPECT_EQ(form_->Session().Document().Tree().Value(3), std::string(big.size(), 'y'));
}

TEST_F(Win32Form, ASettingsFileThatGivesNoTaskIsSaidSoInTheLog) {
    using namespace std::string_view_literals;
    // The lines every fresh window logs before anything else.
    const std::string initial = [] {
        std::string lines;
        for (const std::wstring& line : InitialLogLines()) {
            lines += Narrow(line) + "\n";
        }
        return lines;
    }();
    struct Case {
        const char* name;
        std::string_view bytes;
        // What follows the file's path in the log's extra line, or null when no line should be
        // added.
        const char* line; // after the first three; null: none
    };
    const Case cases[] = {
        {"tasks", kTasksIni, nullptr},
        {"saved as UTF-16", "\xff\xfe[\0A\0]\0\r\0\n\0"sv, "\" holds no task sections"},
        {"empty", "", "\" holds no task sections"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(dir_ / L"tasks.ini", c.bytes));
        MakeForm();
        std::string lines;
        for (const std::string& line : LogLines()) {
            lines += line + "\n";
        }
        EXPECT_EQ(lines,
                  initial + (c.line == nullptr ? std::string()
                                               : "No common tasks: the settings file \"" +
                                                     Shown(dir_ / L"tasks.ini") + c.line + "\n"));
        // Three tasks from the good file, none otherwise.
        EXPECT_EQ(SendMessageW(Control("comboboxTasks"), CB_GETCOUNT, 0, 0),
                  c.line == nullptr ? 3 : 0);
        // A settings file with no tasks goes to the log, not to an error box.
        EXPECT_TRUE(seam_.errors.empty());
    }
}

TEST_F(Win32Form, TheTreeShowsTheRowsItHoldsAfterFindsJumpsAndTables) {
    // The sample save and the default tasks, as a player has them.
    ASSERT_TRUE(WriteFile(dir_ / L"tasks.ini", std::string(DefaultSettingsText())));
    const std::filesystem::path sample = dir_ / L"sample.sav";
    ASSERT_TRUE(WriteFile(sample, ReadFile(SampleSave())));
    MakeForm();
    Open(sample);
    // Every step below checks that each shown row is drawn from the rows the list holds.
    ExpectDrawnAsHeld("opened");
    const NodeId saved = NodeNamed("saved");
    const NodeId inventory = NodeNamed("inventory");
    ASSERT_NE(saved, kNoNode);
    ASSERT_NE(inventory, kNoNode);
    ClickButtonOf(saved);
    ASSERT_TRUE(form_->Tree().Rows().IsExpanded(saved));
    ExpectDrawnAsHeld("saved opened");

    SetFocus(Control("tree"));
    Key('F', true);
    ASSERT_TRUE(IsWindowVisible(Control("findBox")));
    ExpectDrawnAsHeld("find box shown");
    // Typed one character at a time, so the find moves the selection after each character.
    for (const wchar_t c : std::wstring_view(L"brass")) {
        SendMessageW(Control("findBox"), WM_CHAR, c, 1);
        Pump();
    }
    ExpectDrawnAsHeld("brass typed");
    // Searching values too moves the focus to the entry whose value matches.
    Click("findValues");
    EXPECT_EQ(form_->FocusedNode(), NodeNamed("inventory.slot1")) << "its value: brass key";
    ExpectDrawnAsHeld("values too");
    // Enter finds the next match.
    Key(VK_RETURN);
    ExpectDrawnAsHeld("enter");
    // Escape closes the find box even though the check box was clicked last.
    Key(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(Control("findBox"))) << "Escape on the check box closes too";
    ExpectDrawnAsHeld("find box closed");

    const int shield = TaskOf("saved.Global.bGotShield");
    ASSERT_GE(shield, 0);
    // A task that jumps to its entry.
    Choose("comboboxTasks", shield);
    EXPECT_EQ(form_->FocusedNode(), NodeNamed("saved.Global.bGotShield"));
    ExpectDrawnAsHeld("task jump");

    // Tables closed and opened, and a jump into a closed one.
    ClickButtonOf(inventory);
    ASSERT_FALSE(form_->Tree().Rows().IsExpanded(inventory));
    ExpectDrawnAsHeld("inventory closed");
    ClickButtonOf(saved);
    ASSERT_FALSE(form_->Tree().Rows().IsExpanded(saved));
    ExpectDrawnAsHeld("saved closed");
    // A task whose entry is inside a closed table opens that table.
    Choose("comboboxTasks", TaskOf("saved.Global.rank"));
    EXPECT_EQ(form_->FocusedNode(), NodeNamed("saved.Global.rank"));
    ExpectDrawnAsHeld("task jump into a closed table");
    ClickButtonOf(inventory);
    ExpectDrawnAsHeld("inventory opened");
    SetFocus(Control("tree"));
    // End moves to the last row, scrolling the list to the bottom.
    Key(VK_END);
    ExpectDrawnAsHeld("the last row");
    // Closing the big table while scrolled below it changes every row in view.
    ClickButtonOf(saved);
    ExpectDrawnAsHeld("saved closed from below");

    // The window made taller with the last row in view, which fills the
    // list from a row further up, and back.
    ClickButtonOf(saved);
    SetFocus(Control("tree"));
    Key(VK_END);
    RECT frame{};
    GetWindowRect(form_->Handle(), &frame);
    // Three rows' height, so the taller list has to fill from a row further up.
    const int rows = 3 * form_->Tree().Scaled(TreeList::kDesignRowHeight);
    for (const int taller : {rows, 0}) {
        // Only the height changes, SWP_NOMOVE keeps the place and SWP_NOZORDER keeps the order,
        // and then the window goes back to its size.
        SetWindowPos(form_->Handle(), nullptr, 0, 0, frame.right - frame.left,
                     frame.bottom - frame.top + taller, SWP_NOMOVE | SWP_NOZORDER);
        ExpectDrawnAsHeld(taller > 0 ? "window taller" : "window back to its size");
    }
}

TEST_F(Win32Form, TheValueColumnShowsEachEntrysValueUnderItsHeader) {
    // A tab and 200 x's: longer than the value column shows, and with a character the column
    // writes as an escape.
    const std::string longValue = "a\tb" + std::string(200, 'x');
    std::vector<std::string> entries = cases::Entries();
    entries.push_back("saved.Global.note|" + longValue);
    // Bytes as the save holds them. The row below gives what the column must show for them, a byte
    // with no character appearing escaped.
    entries.push_back("saved.Global.sign|caf\xE9 \x80\x81");
    const std::filesystem::path path = dir_ / L"values.sav";
    ASSERT_TRUE(WriteFile(path, cases::Save(entries)));
    Open(path);
    // Opens table 2, so its entries have rows.
    ClickButtonOf(2);
    const HWND list = Control("tree");
    // The header names both columns, for the eye and for a screen reader.
    const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(IsWindowVisible(header));
    EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
    for (const auto& [column, text] : {std::pair{0, L"Name"}, std::pair{1, L"Value"}}) {
        wchar_t buffer[64] = {};
        HDITEMW item{};
        item.mask = HDI_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 64;
        ASSERT_TRUE(SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item)));
        EXPECT_EQ(std::wstring(buffer), text);
    }
    struct Row {
        NodeId node;
        std::wstring name;
        std::wstring value;
    };
    // The expected name and value per row. Node 4 is not checked.
    const Row rows[] = {
        {0, L"first.entry", L"7"},
        {1, L"movie|intro", L""},  // an entry that never carries a value
        {2, L"saved.Global", L""}, // a table
        {3, L"saved.Global.rank", L"3"},
        // The start of a long value, its tab shown as the log shows it.
        {5, L"saved.Global.note",
         L"a\\tb" + std::wstring(kValueColumnCharacters - 3, L'x') + L"\u2026"},
        {6, L"saved.Global.sign", L"caf\u00E9 \u20AC\\x81"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.node);
        EXPECT_EQ(CellText(r.node, 0), r.name);
        EXPECT_EQ(CellText(r.node, 1), r.value);
        // Ink in the value cell exactly when there is a value to show.
        EXPECT_EQ(ValueCellInked(r.node), !r.value.empty());
    }
    ExpectDrawnAsHeld("values shown");
}

TEST_F(Win32Form, TheValueColumnFollowsAnEditItsUndoAndRedo) {
    Open(save_);
    SelectNode(3);
    TypeInto("EditData", L"12");
    struct Step {
        const char* what;
        wchar_t key; // 0: none, the edit above
        std::wstring shown;
    };
    // The edit, its undo with Ctrl+Z and its redo with Ctrl+Y, each with the value the cell must
    // hold.
    const Step steps[] = {{"edited", 0, L"12"}, {"undone", 'Z', L"3"}, {"redone", 'Y', L"12"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.key != 0) {
            // Another row is selected first, so the changed row is not redrawn merely for being
            // the selected one.
            SelectNode(0); // the row changed is not the one selected
            Key(static_cast<WORD>(step.key), true);
        }
        // The cell's text follows the document after each step.
        EXPECT_EQ(CellText(3, 1), step.shown);
        // The row on the screen drawn anew, not the value it showed before.
        ExpectDrawnAsHeld(step.what);
    }
}

TEST_F(Win32Form, TheNameColumnWidenedLeavesTheValueColumnTheRest) {
    Open(save_);
    const HWND list = Control("tree");
    const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT client{};
    GetClientRect(list, &client);
    // The smallest width the value column keeps, at the list's scale.
    const int minimum = form_->Tree().Scaled(TreeList::kDesignMinValueWidth);
    // The last width leaves only half the minimum for the value column. The value column then
    // stays at the minimum, and the two columns together are wider than the client. With a client
    // 420 wide and a minimum of 100, the name column is 370 and the value column 100.
    for (const int name : {260, 120, static_cast<int>(client.right) - minimum / 2}) {
        SCOPED_TRACE(name);
        // As the divider dragged there does it: the header's item changed.
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = name;
        // HDM_SETITEMW on the header changes column 0 as a drag of the divider would.
        SendMessageW(header, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        Pump();
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), name);
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0),
                  std::max<int>(minimum, client.right - name));
        ExpectDrawnAsHeld("name column resized");
    }
}

// Backups...: the session's list shown through the seam, the chosen version
// written back and the window showing it anew, as the Qt window does.
TEST_F(Win32Form, BackupsRestoresTheChosenVersionAndShowsIt) {
    using velmoria::testing::Header;
    using velmoria::testing::Join;
    using velmoria::testing::SaveBytes;
    // A save whose only difference is its save name, so each version's file contents are known in
    // full.
    const auto version = [](const std::string& name) {
        return SaveBytes(Join(Header(name, "cabh"), {"Table|", "saved.Global.dartLives|3"}));
    };
    const std::filesystem::path path = dir_ / L"slot1.sav";
    ASSERT_TRUE(WriteFile(path, version("First")));
    {
        // A save made earlier keeps the first version as a backup.
        EditingSession earlier;
        // A session outside the window saves "Second". Per SetUp's setting, the replaced "First"
        // goes to the test's own backups folder.
        earlier.SetGameCheck(
            [](const std::filesystem::path&) { return games::RunningGameCheck(); });
        ASSERT_EQ(earlier.Open(path), OpenResult::Accepted);
        ASSERT_TRUE(earlier.CommitSaveName("Second").Changed());
        ASSERT_TRUE(earlier.Save(seam_).written);
    }
    ASSERT_EQ(ReadFile(path), version("Second"));
    Open(path);
    ASSERT_EQ(TextOf(Control("EditFileName")), L"Second");

    // Closed: nothing written, nothing shown anew.
    seam_.asked.clear();
    Click("btnBackups");
    EXPECT_EQ(seam_.asked, std::vector<std::string>{"backups"});
    ASSERT_EQ(seam_.backupLists.size(), 1u);
    // The backups list's title names the save, and its one row is the "First" version.
    EXPECT_NE(seam_.backupLists[0].title.find("slot1.sav"), std::string::npos)
        << seam_.backupLists[0].title;
    ASSERT_EQ(seam_.backupLists[0].rows.size(), 1u);
    EXPECT_EQ(seam_.backupLists[0].rows[0][1], "First");
    EXPECT_EQ(ReadFile(path), version("Second"));
    EXPECT_EQ(TextOf(Control("EditFileName")), L"Second");

    // A queued choice: restore the first listed backup.
    seam_.backupChoices.push_back({BackupChoice::Action::Restore, 0});
    seam_.asked.clear();
    Click("btnBackups");
    EXPECT_EQ(seam_.asked, std::vector<std::string>{"backups"});
    // The file is back to "First", and the window shows it with nothing to save.
    EXPECT_EQ(ReadFile(path), version("First"));
    // The window shows the restored save, with nothing left to save.
    EXPECT_EQ(TextOf(Control("EditFileName")), L"First");
    EXPECT_EQ(Title(), "slot1.sav - Velmoria Saved Game Editor");
    EXPECT_FALSE(form_->HasUnsavedChanges());
    const std::vector<std::string> lines = LogLines();
    // Counts the lines starting with the given text.
    const auto starting = [&](std::string_view start) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.starts_with(start); });
    };
    EXPECT_EQ(starting("Restored from "), 1) << ::testing::PrintToString(lines);
    EXPECT_GE(starting("The version it replaced is kept as "), 1)
        << ::testing::PrintToString(lines);
    // The log from before the restore is kept, with its one "Opened file" line.
    EXPECT_EQ(starting("Opened file "), 1) << "the log kept from before the restore";
    // The restored file is read again exactly once.
    EXPECT_EQ(starting("Read the file again: "), 1) << ::testing::PrintToString(lines);
    EXPECT_TRUE(seam_.errors.empty());
}

TEST_F(Win32Form, BackupsWithoutAnOpenSaveSaysWhatItNeeds) {
    // With no save open, the seam shows no backups list and gives one message saying what is
    // needed.
    Click("btnBackups");
    EXPECT_TRUE(seam_.backupLists.empty());
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_NE(seam_.messages[0].find("Open a saved game"), std::string::npos);
}

// The Backups... button takes the gap between the level chooser and the task
// list, right-aligned with the list, at every scale; no two of the panel's
// controls overlap.
TEST_F(Win32Form, ThePanelsControlsDoNotOverlapAtAnyScale) {
    // 96, 144 and 192, then back to 96. The DPI change is sent only when it differs from the
    // form's current DPI.
    for (const UINT dpi : {96u, 144u, 192u, 96u}) {
        SCOPED_TRACE(dpi);
        if (form_->Dpi() != dpi) {
            RECT frame{};
            GetWindowRect(form_->Handle(), &frame);
            const auto scale = [&](LONG v) {
                return MulDiv(v, static_cast<int>(dpi), form_->Dpi());
            };
            // The suggested frame is scaled from the current DPI to the new one, as the system
            // suggests it.
            RECT suggested{frame.left, frame.top, frame.left + scale(frame.right - frame.left),
                           frame.top + scale(frame.bottom - frame.top)};
            SendMessageW(form_->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                         reinterpret_cast<LPARAM>(&suggested));
            Pump();
        }
        ASSERT_EQ(form_->Dpi(), dpi);
        const auto s = [&](int design) { return MulDiv(design, static_cast<int>(dpi), 96); };
        const HWND panel = Control("pnlContainer");
        // A control's rectangle in the panel's client coordinates, so it can be held against the
        // panel and against the others.
        const auto placeOf = [&](HWND control) {
            RECT r{};
            GetWindowRect(control, &r);
            MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
            return r;
        };
        const RECT backups = placeOf(Control("btnBackups"));
        const RECT tasks = placeOf(Control("comboboxTasks"));
        EXPECT_EQ(backups.right, tasks.right);
        // 128 design pixels from the panel's top: 192 at 144 DPI and 256 at 192.
        EXPECT_EQ(backups.top, s(128));
        EXPECT_EQ(backups.bottom - backups.top, s(19));
        EXPECT_EQ(TextOf(Control("btnBackups")), L"Backups...");
        RECT client{};
        GetClientRect(panel, &client);
        RECT inside{};
        IntersectRect(&inside, &client, &backups);
        // The intersection equals the button's rectangle only when the button lies wholly inside
        // the panel's client area.
        EXPECT_TRUE(EqualRect(&inside, &backups)) << "inside the panel";

        const char* const names[] = {"EditDataLabel", "EditData",      "EditFileNameLabel",
                                     "EditFileName",  "LabelLevel",    "ComboBoxLevel",
                                     "LabelTasks",    "comboboxTasks", "btnOpen",
                                     "btnSave",       "btnBackups"};
        // Every pair of the eleven controls is checked once: 55 pairs, none of which may
        // intersect.
        for (std::size_t i = 0; i < std::size(names); ++i) {
            for (std::size_t j = i + 1; j < std::size(names); ++j) {
                const RECT a = placeOf(Control(names[i]));
                const RECT b = placeOf(Control(names[j]));
                RECT both{};
                EXPECT_FALSE(IntersectRect(&both, &a, &b)) << names[i] << " and " << names[j];
            }
        }
    }
}

} // namespace
} // namespace velmoria::win32
