#pragma once
// A save named when the program starts, read on a thread of its own into a
// session of its own while the window is made and shown: the read and the
// window's making take about as long each, so the tree is there sooner. The
// window takes the session in (TFormMain::OpenFile); until then nothing but
// that thread touches it.

#include "session/EditingSession.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

namespace velmoria {
enum class OpenResult;
}

namespace velmoria::win32 {

class SaveOpening {
public:
    // Starts the read at once.
    explicit SaveOpening(std::filesystem::path path);
    // Waits for a read not taken, so its thread never outlives the session.
    ~SaveOpening();
    SaveOpening(const SaveOpening&) = delete;
    SaveOpening& operator=(const SaveOpening&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Waits for the read and hands over what the open returned, or throws
    // what it threw (as EditingSession::Open throws). Once only.
    OpenResult Wait();
    // The session read into; the caller's to take in after Wait.
    EditingSession& Session() { return *session_; }
    // True once the read is through and the save was taken: Wait then
    // returns at once and nothing is reported. Waits for the read at most
    // patience first.
    bool ReadWell(std::chrono::milliseconds patience = {});

private:
    std::filesystem::path path_;
    std::unique_ptr<EditingSession> session_;
    std::future<OpenResult> result_;
    std::atomic<bool> readWell_{false};
};

} // namespace velmoria::win32
