/*
 * Reads a save on a background thread into a separate EditingSession created at construction. The
 * thread stores whether the open was accepted in readWell_, and result_ carries the OpenResult or
 * the exception. Wait takes the result once, ReadWell polls with a bounded wait, and the
 * destructor blocks until any untaken read is done.
 */
#include "win32window/SaveOpening.h"

#include "document/SaveDocument.h"

#include <stdexcept>
#include <utility>

namespace velmoria::win32 {

SaveOpening::SaveOpening(std::filesystem::path path)
    : path_(std::move(path)), session_(std::make_unique<EditingSession>()) {
    result_ = std::async(std::launch::async, [this, session = session_.get(), path = path_] {
        const OpenResult result = session->Open(path);
        // The release store pairs with the acquire load in ReadWell, so a true result also makes
        // the session's loaded state visible.
        readWell_.store(result == OpenResult::Accepted, std::memory_order_release);
        return result;
    });
}

SaveOpening::~SaveOpening() {
    if (result_.valid()) {
        result_.wait();
    }
}

bool SaveOpening::ReadWell(std::chrono::milliseconds patience) {
    if (result_.valid()) {
        // A zero patience only checks; either way the flag answers, not the wait's status.
        result_.wait_for(patience);
    }
    return readWell_.load(std::memory_order_acquire);
}

OpenResult SaveOpening::Wait() {
    if (!result_.valid()) {
        throw std::logic_error("the save read at start was taken already");
    }
    // After get, result_ is no longer valid, so a second Wait throws and the destructor skips
    // waiting.
    return result_.get();
}

} // namespace velmoria::win32
