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
    while (true) {
        // The save is opened as Open opens it; a FIFO or device is refused there.
        try {
            fd_ = OpenRegularForReading(PathFromArg(path), kMaxSaveSize, nullptr);
        } catch (const FileError& e) {
            throw CommandFailure(e.what());
        }
        int rc;
        do {
            rc = ::flock(fd_.Get(), LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            throw CommandFailure(
                FileErrorText("lock", path, FileErrorCause::FromErrno(errno).Text()));
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd_.Get(), &locked) == 0 && ::stat(path.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            id_ = {locked.st_dev, locked.st_ino};
            return;
        }
        // Another run replaced the file while this one waited: lock the new one.
    }
}

void CheckOutputName(const std::string& value) {
    if (value.empty()) {
        throw UsageError("-o needs a file name, not an empty word");
    }
}

} // namespace velmoria::cli
