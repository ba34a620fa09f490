// The Windows window's figures, one run of the program each, under Wine:
//   win32_window_bench.exe                 an empty window: start to shown
//   win32_window_bench.exe SAVE LASTNAME   a save named at start: start to
//                                          its tree shown, the memory then,
//                                          and scrolling to the end and
//                                          selecting the last entry
// Times count from the process's creation (what the system says), so Wine's
// own start is in every figure alike. Prints one line of "key=value" words;
// scripts/bench-win32-window compares them. The steps of a start are timed
// too: main_ms (the program's code reached), made_ms (the window made, its
// settings file read), window_ms (shown without a save; with one, shown and
// opened as velmoria-editor.exe does it: the read started first thing,
// taken in before or after showing), then shown_ms: the messages the
// program's loop would take handled until nothing is left to paint.
// unpainted counts the window and controls still waiting for a paint then
// (0, or the figure is not of a window shown).

#include "bench/Win32Clock.h"
#include "win32window/FormMain.h"
#include "win32window/Pictures.h"
#include "win32window/SaveOpening.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
// clang-format on

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

int Unpainted(HWND window) {
    int count = GetUpdateRect(window, nullptr, FALSE) ? 1 : 0;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM sum) {
            if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) {
                ++*reinterpret_cast<int*>(sum);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

void Pump(velmoria::win32::TFormMain& form) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message != WM_QUIT && !form.PreTranslate(m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    using velmoria::win32::TFormMain;
    // The save first, as the program reads it (win32window/EditorMain.cpp).
    std::unique_ptr<velmoria::win32::SaveOpening> opening;
    if (argc >= 3) {
        opening = std::make_unique<velmoria::win32::SaveOpening>(argv[1]);
    }
    velmoria::win32::DecodePicturesAhead();
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::filesystem::path ini = folder / L"velmoria-bench-tasks.ini";
    std::string last;
    if (argc >= 3) {
        for (const wchar_t* c = argv[2]; *c != 0; ++c) {
            last += static_cast<char>(*c);
        }
    }
    // One task, the last entry: choosing it is how a player jumps there.
    if (FILE* tasks = _wfopen(ini.c_str(), L"wb")) {
        std::fprintf(tasks, "[Last]\r\nItemName=%s\r\nDescription=The last entry\r\n",
                     last.empty() ? "none" : last.c_str());
        std::fclose(tasks);
    }
    const double reached = MsSinceStart();
    TFormMain form(ini, [folder] { return folder; });
    const double made = MsSinceStart();
    form.ShowOpening(opening.get(), SW_SHOW);
    const double window = MsSinceStart();
    // Shown: what is left to paint painted, the rows with it (which asks
    // the list for their texts), as the program's loop paints it.
    Pump(form);
    UpdateWindow(form.Handle());
    const double shown = MsSinceStart();
    const int unpainted = Unpainted(form.Handle());
    if (argc < 3) {
        std::printf("empty_shown_ms=%.1f main_ms=%.1f made_ms=%.1f window_ms=%.1f unpainted=%d\n",
                    shown, reached, made, window, unpainted);
        return 0;
    }
    const HWND list = form.Control("tree");
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                         sizeof(memory));
    const auto rows = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);

    // The End key in the tree, painted.
    SetFocus(list);
    double t0 = MsNow();
    SendMessageW(list, WM_KEYDOWN, VK_END, 0);
    SendMessageW(list, WM_KEYUP, VK_END, 0);
    UpdateWindow(list);
    Pump(form);
    const double scrolled = MsNow() - t0;

    // The last entry chosen as a task: its table opens, the row is selected
    // and shown, the value box shows its value.
    const velmoria::NodeId k = form.Session().TaskNode(last);
    const HWND tasks = form.Control("comboboxTasks");
    t0 = MsNow();
    SendMessageW(tasks, CB_SETCURSEL, 0, 0);
    SendMessageW(GetParent(tasks), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(tasks), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(tasks));
    UpdateWindow(list);
    Pump(form);
    const double selected = MsNow() - t0;
    std::printf("shown_ms=%.1f main_ms=%.1f made_ms=%.1f window_ms=%.1f unpainted=%d rows=%ld "
                "commit_bytes=%llu working_set=%llu end_ms=%.1f select_ms=%.1f focused=%s\n",
                shown, reached, made, window, unpainted, static_cast<long>(rows),
                static_cast<unsigned long long>(memory.PagefileUsage),
                static_cast<unsigned long long>(memory.WorkingSetSize), scrolled, selected,
                form.FocusedNode() == k && k != velmoria::kNoNode ? "last" : "wrong");
    return 0;
}
