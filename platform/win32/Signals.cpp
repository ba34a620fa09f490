// Windows has no signals to block. What ends a console program from outside
// is a console control event (Ctrl+C, Ctrl+Break, the console closed, log
// off), whose handler the system runs on a thread of its own while the
// program goes on: it waits there for a held step to finish, removes the
// watched temporary, and lets the default handler end the program. Closing
// the console gives it some seconds only; a program ended by TerminateProcess
// gets no say at all, and its temporary is removed by the next save of the
// same file.

#include "platform/Signals.h"

#include "platform/Folder.h"
#include "platform/win32/Native.h"

#include <atomic>
#include <cstring>

namespace velmoria::platform {
namespace {

std::atomic<int> g_holding{0};
std::atomic<bool> g_pendingSet{false};
// The full name of the temporary; a long path and kLongestName bytes of
// UTF-8 fit.
wchar_t g_pendingPath[32768];

BOOL WINAPI RemoveTemporaryAndEnd(DWORD) {
    while (g_holding.load() != 0) {
        ::Sleep(10);
    }
    if (g_pendingSet.exchange(false)) {
        ::DeleteFileW(g_pendingPath);
    }
    return FALSE; // the next handler, in the end the system's, ends the program
}

} // namespace

EndSignalsHeld::EndSignalsHeld() {
    ++g_holding;
}

EndSignalsHeld::~EndSignalsHeld() {
    --g_holding;
}

void WatchTemporary(const Folder& folder, const std::string& name) {
    if (name.size() > kLongestName) {
        return;
    }
    std::wstring path = folder.path_.native();
    if (path.empty() || path.back() != L'\\') {
        path += L'\\';
    }
    path += win32::Wide(name);
    if (path.size() < sizeof g_pendingPath / sizeof g_pendingPath[0]) {
        g_pendingSet = false;
        std::memcpy(g_pendingPath, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        g_pendingSet = true;
    }
}

void ForgetTemporary() {
    g_pendingSet = false;
}

void RemoveTemporaryWhenEnded() {
    ::SetConsoleCtrlHandler(RemoveTemporaryAndEnd, TRUE);
}

} // namespace velmoria::platform
