#include "cli/EditLock.h"

#include "cli/Command.h"
#include "cli/CommandSupport.h"
#include "document/UserErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoria::cli {

EditLock::EditLock(const std::string& path) {
    const std::string shown = ShownPath(path);
    auto fail = [&](const char* verb, int error) {
        throw CommandFailure(FileErrorText(verb, shown, FileErrorCause::FromErrno(error).Text()));
    };
    while (true) {
        // By the bytes of its name, without blocking on a FIFO; what is not a
        // regular file is refused when the save itself is opened.
        fd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd_) {
            fail("open", errno);
        }
        struct stat locked {};
        if (::fstat(fd_.Get(), &locked) != 0) {
            fail("open", errno);
        }
        if (!S_ISREG(locked.st_mode)) {
            return; // nothing to lock; opening the save refuses it
        }
        int rc;
        do {
            rc = ::flock(fd_.Get(), LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            fail("lock", errno);
        }
        struct stat named {};
        if (::stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            id_ = {locked.st_dev, locked.st_ino};
            return;
        }
        // Another run replaced the file while this one waited: lock the new one.
    }
}

} // namespace velmoria::cli
