// The Windows window's backups dialog, shown for real in its own modal loop
// and driven there through its controls' messages: what it lists, when
// Restore can be pressed, and what each way out of it chooses.

#include "win32window/BackupsDialog.h"

#include "win32window/WideText.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria::win32 {
namespace {

// Two rows with five columns each; the second row's save name has a non-ASCII letter to check that
// UTF-8 is turned into wide characters.
BackupListQuestion TwoRows() {
    BackupListQuestion q;
    q.title = "Backups of slot1.sav";
    q.note = "Kept in C:\\Saves\\backups\\slot1";
    q.headers = {"Made", "Save name", "Level", "Size", "Entries differing"};
    q.rows = {{"2026-02-01 10:00:00 UTC", "Newer", "Dawn", "90 bytes", "1 entry"},
              {"2026-01-31 09:00:00 UTC", "Älter", "Dawn", "80 bytes", "2 entries"}};
    return q;
}

// GetWindowTextW needs room for the terminating NUL, so the buffer is length + 1 and is then cut
// to the count actually copied.
std::wstring TextOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

std::wstring CellText(HWND list, int row, int column) {
    // LVM_GETITEMTEXTW copies at most cchTextMax characters, NUL included, into this zeroed
    // buffer, so a failed call reads as an empty string.
    wchar_t text[256] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

std::wstring HeaderText(HWND list, int column) {
    wchar_t text[256] = {};
    LVCOLUMNW item{};
    // LVCF_TEXT asks LVM_GETCOLUMNW for the column's caption only.
    item.mask = LVCF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&item));
    return text;
}

void Select(HWND list, int row) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // A row of -1 makes LVM_SETITEMSTATE apply to every item, so with state 0 it clears selection
    // and focus from all rows.
    state.state = row < 0 ? 0 : LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
}

void Click(HWND dialog, int id) {
    // BM_CLICK makes the button send its click notification to the dialog, as a mouse click would.
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// A dialog a test failed to end is closed after a while and said so, rather
// than the run waiting for ever.
bool timedOut = false;
// Set from inside the dialog's own loop so that the timer callback can end the dialog that is
// showing.
HWND running = nullptr;
void CALLBACK EndLeftOpen(HWND, UINT, UINT_PTR, DWORD) {
    if (running != nullptr && IsWindow(running)) {
        // Recorded so that a forced close fails the test instead of passing as a Close choice.
        timedOut = true;
        EndDialog(running, IDCANCEL);
    }
}

// Shows the dialog and runs act in its loop once it is on the screen.
BackupChoice ShowAndDrive(const BackupListQuestion& question,
                          const std::function<void(HWND)>& act) {
    timedOut = false;
    // A timer with no window is delivered through the thread's message loop, which the modal
    // dialog runs, so EndLeftOpen fires after ten seconds even while the dialog is up.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10000, EndLeftOpen);
    const BackupChoice choice = ShowBackupsDialog(nullptr, question, [&](HWND dialog) {
        // Set before act runs, so a timeout during act can still end this dialog.
        running = dialog;
        act(dialog);
    });
    KillTimer(nullptr, timer);
    // Cleared once the dialog has ended, so the next run never sees this run's handle.
    running = nullptr;
    return choice;
}

TEST(Win32BackupsDialog, ListsTheQuestionAndRestoresOnlyTheRowChosen) {
    bool ran = false;
    const BackupChoice choice = ShowAndDrive(TwoRows(), [&](HWND dialog) {
        ran = true;
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_EQ(TextOf(dialog), L"Backups of slot1.sav");
        EXPECT_EQ(TextOf(GetDlgItem(dialog, kBackupsNoteId)), L"Kept in C:\\Saves\\backups\\slot1");
        const HWND list = GetDlgItem(dialog, kBackupsListId);
        // LVS_REPORT is the details view, the only view that shows columns with headers.
        EXPECT_NE(GetWindowLongPtrW(list, GWL_STYLE) & LVS_REPORT, 0);
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
        // The column count is read from the list's header control.
        const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 5);
        EXPECT_EQ(HeaderText(list, 4), L"Entries differing");
        EXPECT_EQ(CellText(list, 0, 0), L"2026-02-01 10:00:00 UTC");
        EXPECT_EQ(CellText(list, 1, 1), L"\u00c4lter") << "UTF-8 shown as its characters";
        EXPECT_EQ(CellText(list, 1, 4), L"2 entries");
        // Every header shown whole, beside the margins a header item keeps
        // (3 edges each side), and every text below it.
        const int margins = 6 * GetSystemMetrics(SM_CXEDGE);
        for (int c = 0; c < 5; ++c) {
            const auto width = SendMessageW(list, LVM_GETCOLUMNWIDTH, c, 0);
            const auto widest = [&](const std::wstring& text) {
                return SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                    reinterpret_cast<LPARAM>(text.c_str()));
            };
            EXPECT_GE(width, widest(HeaderText(list, c)) + margins) << c;
            for (int r = 0; r < 2; ++r) {
                EXPECT_GE(width, widest(CellText(list, r, c))) << c << ", row " << r;
            }
        }
        // The buttons' texts are their accessible names.
        EXPECT_EQ(TextOf(GetDlgItem(dialog, kBackupsRestoreId)), L"&Restore");
        EXPECT_EQ(TextOf(GetDlgItem(dialog, IDCANCEL)), L"Close");

        // Nothing chosen: Restore cannot be pressed, nor with the choice undone.
        const HWND restore = GetDlgItem(dialog, kBackupsRestoreId);
        EXPECT_FALSE(IsWindowEnabled(restore));
        // Selecting, clearing with -1, then picking row 0 and row 1 in turn checks that Restore
        // follows the current selection each time and that the last row picked is the one
        // restored.
        Select(list, 1);
        EXPECT_TRUE(IsWindowEnabled(restore));
        Select(list, -1);
        EXPECT_FALSE(IsWindowEnabled(restore));
        Select(list, 0);
        Select(list, 1);
        EXPECT_TRUE(IsWindowEnabled(restore));
        Click(dialog, kBackupsRestoreId);
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(timedOut);
    // The row is reported as its index in question.rows.
    EXPECT_EQ(choice.action, BackupChoice::Action::Restore);
    EXPECT_EQ(choice.row, 1u);
}

// Each way out of the dialog, and what it chooses.
TEST(Win32BackupsDialog, EachWayOutChoosesAsItShould) {
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
        BackupChoice::Action action;
        std::size_t row;
    };
    const auto list = [](HWND dialog) { return GetDlgItem(dialog, kBackupsListId); };
    // The row is compared only for a Restore choice.
    const Case cases[] = {
        {"Close with a row chosen",
         [&](HWND d) {
             Select(list(d), 0);
             Click(d, IDCANCEL);
         },
         BackupChoice::Action::Close, 0},
        {"Escape with a row chosen",
         [&](HWND d) {
             Select(list(d), 1);
             SetFocus(list(d));
             // Posted, not sent, so the key goes through the dialog's own loop, where dialog-key
             // handling turns Escape into IDCANCEL.
             PostMessageW(list(d), WM_KEYDOWN, VK_ESCAPE, 1);
         },
         BackupChoice::Action::Close, 0},
        {"the close box",
         [&](HWND d) {
             Select(list(d), 1);
             // WM_CLOSE, as the title bar's close box sends, must end the dialog with Close even
             // while a row is selected.
             PostMessageW(d, WM_CLOSE, 0, 0);
         },
         BackupChoice::Action::Close, 0},
        {"Enter goes to Close, not Restore",
         [&](HWND d) {
             Select(list(d), 1);
             SetFocus(list(d));
             // Enter goes to the dialog's default button, and this case requires that to be Close,
             // so a stray Enter cannot restore.
             PostMessageW(list(d), WM_KEYDOWN, VK_RETURN, 1);
         },
         BackupChoice::Action::Close, 0},
        {"Restore pressed with nothing chosen does nothing",
         [&](HWND d) {
             // Sent straight to the dialog, passing over the disabled button, so the dialog itself
             // must ignore Restore when no row is selected.
             SendMessageW(d, WM_COMMAND, MAKEWPARAM(kBackupsRestoreId, BN_CLICKED),
                          reinterpret_cast<LPARAM>(GetDlgItem(d, kBackupsRestoreId)));
             EXPECT_TRUE(IsWindow(d)) << "still open";
             Click(d, IDCANCEL);
         },
         BackupChoice::Action::Close, 0},
        {"a double click on a row restores it",
         [&](HWND d) {
             // LVM_GETITEMRECT reads which rectangle to return from left, so LVIR_BOUNDS is stored
             // there before the call.
             RECT r{LVIR_BOUNDS, 0, 0, 0};
             SendMessageW(list(d), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
             // Ten pixels in from row 1's left edge and halfway down, which lands inside that
             // row's first column.
             const LPARAM at = MAKELPARAM(r.left + 10, (r.top + r.bottom) / 2);
             // Down, up, double click, up is the sequence a real double click produces, so the
             // list raises its double-click notification.
             SendMessageW(list(d), WM_LBUTTONDOWN, MK_LBUTTON, at);
             SendMessageW(list(d), WM_LBUTTONUP, 0, at);
             SendMessageW(list(d), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
             SendMessageW(list(d), WM_LBUTTONUP, 0, at);
         },
         BackupChoice::Action::Restore, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BackupChoice choice = ShowAndDrive(TwoRows(), c.act);
        // A timed-out dialog also ends as Close, so this flag is what tells a forced end from a
        // real Close.
        EXPECT_FALSE(timedOut);
        EXPECT_EQ(choice.action, c.action);
        if (c.action == BackupChoice::Action::Restore) {
            EXPECT_EQ(choice.row, c.row);
        }
    }
}

// No versions kept: the note says why, and nothing can be restored.
TEST(Win32BackupsDialog, AnEmptyListOffersOnlyClose) {
    BackupListQuestion question = TwoRows();
    // With no rows, Restore stays disabled, and clicking it must leave the dialog open until Close
    // is pressed.
    question.rows.clear();
    question.note = "No backups are kept for this save yet.";
    const BackupChoice choice = ShowAndDrive(question, [&](HWND dialog) {
        EXPECT_EQ(TextOf(GetDlgItem(dialog, kBackupsNoteId)), Widen(question.note));
        EXPECT_EQ(SendDlgItemMessageW(dialog, kBackupsListId, LVM_GETITEMCOUNT, 0, 0), 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kBackupsRestoreId)));
        Click(dialog, kBackupsRestoreId);
        EXPECT_TRUE(IsWindow(dialog));
        Click(dialog, IDCANCEL);
    });
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(choice.action, BackupChoice::Action::Close);
}

} // namespace
} // namespace velmoria::win32
