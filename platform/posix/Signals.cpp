#include "platform/Signals.h"

#include "platform/Folder.h"
#include "platform/posix/Status.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace velmoria::platform {
namespace {

// The temporary a save of this process is writing, for the handler to
// remove, and a signal that came while ending was held: plain storage an
// async-signal-safe handler may read.
volatile std::sig_atomic_t g_pendingSet = 0;
int g_pendingFolder = -1;
char g_pendingName[kLongestName + 1];
volatile std::sig_atomic_t g_holding = 0;
volatile std::sig_atomic_t g_heldSignal = 0;

// This thread's holds, and its signal mask from before the first.
thread_local int t_depth = 0;
thread_local sigset_t t_before;

extern "C" void RemoveTemporaryAndEnd(int signal) {
    if (g_holding != 0) {
        g_heldSignal = signal;
        return;
    }
    if (g_pendingSet != 0) {
        ::unlinkat(g_pendingFolder, g_pendingName, 0);
        g_pendingSet = 0;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

EndSignalsHeld::EndSignalsHeld() {
    if (t_depth++ == 0) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set, &t_before);
    }
    g_holding = g_holding + 1;
}

EndSignalsHeld::~EndSignalsHeld() {
    g_holding = g_holding - 1;
    if (--t_depth == 0) {
        pthread_sigmask(SIG_SETMASK, &t_before, nullptr);
    }
    if (g_holding == 0 && g_heldSignal != 0) {
        const int signal = g_heldSignal;
        g_heldSignal = 0;
        std::raise(signal);
    }
}

void WatchTemporary(const Folder& folder, const std::string& name) {
    if (name.size() < sizeof g_pendingName) {
        std::memcpy(g_pendingName, name.c_str(), name.size() + 1);
        g_pendingFolder = posix::Fd(folder.NativeHandle());
        g_pendingSet = 1;
    }
}

void ForgetTemporary() {
    g_pendingSet = 0;
}

void RemoveTemporaryWhenEnded() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        // An ignored signal (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
            struct sigaction removing {};
            removing.sa_handler = RemoveTemporaryAndEnd;
            sigemptyset(&removing.sa_mask);
            ::sigaction(signal, &removing, nullptr);
        }
    }
}

} // namespace velmoria::platform
