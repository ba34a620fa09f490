#include "document/EditLock.h"

#include <algorithm>
#include <filesystem>
#include <thread>

namespace velmoria {
namespace {

// The file the name leads to now, links followed; nothing when it leads to
// none or to something other than a regular file.
platform::File OpenNamed(const std::filesystem::path& named) {
    try {
        return platform::OpenForReading(named);
    } catch (const platform::SystemError&) {
        return {};
    }
}

} // namespace

std::string FileInUseText(std::string_view shown) {
    return FileErrorText("write", shown,
                         "It is in use by another edit (velmoria-save edit or restore, or "
                         "another editor window); try again when that is done");
}

EditLock::EditLock(const std::filesystem::path& path, std::string_view shown,
                   std::optional<std::chrono::milliseconds> wait) {
    auto fail = [&](const char* verb, const platform::SystemError& error) {
        throw UserError(FileErrorText(verb, shown, error.Text()));
    };
    // The file is locked under the name its folder lists it by, as every
    // save of it is written (see NameOnDisk).
    std::filesystem::path named = path;
    const auto deadline =
        std::chrono::steady_clock::now() + wait.value_or(std::chrono::milliseconds(0));
    while (true) {
        // By the bytes of its name, without blocking on a FIFO.
        try {
            file_ = platform::OpenForReading(named);
        } catch (const platform::SystemError& error) {
            if (error.Kind() == platform::ErrorKind::NotRegular) {
                file_ = {};
                return; // opening the save refuses it
            }
            if (wait && error.Kind() == platform::ErrorKind::NotFound) {
                return; // the window creates a file that is gone; nothing to lock
            }
            fail("open", error);
        }
        if (named == path) {
            std::filesystem::path resolved;
            try {
                resolved = platform::ResolvedPath(path);
            } catch (const platform::SystemError&) {
            }
            if (!resolved.empty()) {
                const std::string name = platform::PathText(resolved.filename());
                const std::string listed =
                    NameOnDisk(platform::PathText(resolved.parent_path()), name);
                if (listed != name) {
                    named = resolved.parent_path() / platform::PathOfText(listed);
                    continue;
                }
            }
        }
        FileIdentity locked;
        try {
            locked = file_.Identity();
            if (!wait) {
                file_.Lock();
            } else {
                // Polled, so a holder that never lets go costs a bounded wait.
                auto pause = std::chrono::milliseconds(2);
                while (!file_.TryLock()) {
                    if (std::chrono::steady_clock::now() >= deadline) {
                        throw FileInUseError(FileInUseText(shown));
                    }
                    std::this_thread::sleep_for(pause);
                    pause = std::min(pause * 2, std::chrono::milliseconds(50));
                }
            }
        } catch (const platform::SystemError& error) {
            fail("lock", error);
        }
        if (const platform::File now = OpenNamed(named); now && now.Identity() == locked) {
            id_ = locked;
            held_ = true;
            return;
        }
        // Another edit replaced the file while this one waited: lock the new one.
    }
}

} // namespace velmoria
