#include "document/EditLock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velmoria {

std::string FileInUseText(std::string_view shown) {
    return FileErrorText("write", shown,
                         "It is in use by another edit (velmoria-save edit or restore, or "
                         "another editor window); try again when that is done");
}

EditLock::EditLock(const std::string& path, std::string_view shown,
                   std::optional<std::chrono::milliseconds> wait) {
    auto fail = [&](const char* verb, int error) {
        throw UserError(FileErrorText(verb, shown, FileErrorCause::FromErrno(error).Text()));
    };
    // The file is locked under the name its folder lists it by, as every
    // save of it is written (see NameOnDisk).
    std::string named = path;
    const auto deadline =
        std::chrono::steady_clock::now() + wait.value_or(std::chrono::milliseconds(0));
    while (true) {
        // By the bytes of its name, without blocking on a FIFO.
        fd_ = UniqueFd(::open(named.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd_) {
            if (wait && errno == ENOENT) {
                return; // the window creates a file that is gone; nothing to lock
            }
            fail("open", errno);
        }
        struct stat locked {};
        if (::fstat(fd_.Get(), &locked) != 0) {
            fail("open", errno);
        }
        if (!S_ISREG(locked.st_mode)) {
            fd_ = UniqueFd();
            return;
        }
        if (named == path) {
            if (char* full = ::realpath(path.c_str(), nullptr)) {
                const std::string resolved(full);
                std::free(full);
                const std::size_t slash = resolved.rfind('/');
                const std::string folder = slash == 0 ? "/" : resolved.substr(0, slash);
                const std::string name = resolved.substr(slash + 1);
                const std::string listed = NameOnDisk(folder, name);
                if (listed != name) {
                    named = folder + "/" + listed;
                    continue;
                }
            }
        }
        int rc;
        if (!wait) {
            do {
                rc = ::flock(fd_.Get(), LOCK_EX);
            } while (rc != 0 && errno == EINTR);
        } else {
            // Polled, so a holder that never lets go costs a bounded wait.
            auto pause = std::chrono::milliseconds(2);
            while ((rc = ::flock(fd_.Get(), LOCK_EX | LOCK_NB)) != 0 &&
                   (errno == EWOULDBLOCK || errno == EINTR)) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    throw FileInUseError(FileInUseText(shown));
                }
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, std::chrono::milliseconds(50));
            }
        }
        if (rc != 0) {
            fail("lock", errno);
        }
        struct stat now {};
        if (::stat(named.c_str(), &now) == 0 && locked.st_dev == now.st_dev &&
            locked.st_ino == now.st_ino) {
            id_ = {locked.st_dev, locked.st_ino};
            held_ = true;
            return;
        }
        // Another edit replaced the file while this one waited: lock the new one.
    }
}

} // namespace velmoria
