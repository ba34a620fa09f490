// The core's open of a save the way the Windows window opens it, under Wine:
// an EditingSession's Open, which builds the whole entry tree (the window's
// list asks it for counts, names and kinds). The baseline of the window's
// start to tree shown in scripts/bench-win32-window; velmoria-save check
// reads the file but builds no tree, so it would be an easier baseline.
//   win32_session_open.exe SAVE
// Prints "open_ms=... entries=... top_level=..." (open_ms: the Open call
// alone, timed inside the process, without Wine's or the process's start).

#include "bench/Win32Clock.h"
#include "document/SaveDocument.h"
#include "session/EditingSession.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>
#include <filesystem>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: win32_session_open.exe SAVE\n");
        return 2;
    }
    velmoria::EditingSession session;
    const double t0 = MsNow();
    const velmoria::OpenResult result = session.Open(std::filesystem::path(argv[1]));
    const double opened = MsNow() - t0;
    if (result != velmoria::OpenResult::Accepted) {
        std::fprintf(stderr, "refused\n");
        return 1;
    }
    const velmoria::EntryTree& tree = session.Document().Tree();
    std::printf("open_ms=%.1f entries=%zu top_level=%zu\n", opened, tree.Count(),
                tree.TopLevelCount());
    return 0;
}
