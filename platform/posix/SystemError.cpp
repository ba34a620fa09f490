/*
 * Maps errno codes to message text and to ErrorKind, the kinds callers test instead of raw codes,
 * and builds SystemError from a code or from errno. A code with no case here is Other.
 */
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace velmoria::platform {
namespace {

// strerror_r comes in two forms; each overload takes the one glibc (or the
// C library at hand) declares.
[[maybe_unused]] const char* TextOf(int result, const char* buffer) {
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* TextOf(const char* result, const char*) {
    return result;
}

} // namespace

std::string SystemErrorText(std::int64_t code) {
    char buffer[256] = {};
    const char* text = TextOf(::strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
    // A failed lookup or empty text gives e.g. "Unknown error 9999".
    if (text == nullptr || *text == '\0') {
        return "Unknown error " + std::to_string(code);
    }
    return text;
}

ErrorKind KindOf(std::int64_t code) {
    switch (code) {
    case ENOENT:
        return ErrorKind::NotFound;
    case EEXIST:
        return ErrorKind::Exists;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorKind::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ErrorKind::NoSpace;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
        return ErrorKind::WouldBlock;
    case ETXTBSY:
        return ErrorKind::InUse;
    case ELOOP:
        return ErrorKind::Link;
    case ENOTDIR:
        return ErrorKind::NotFolder;
    case EISDIR:
    // ENXIO counts as NotRegular: opening a FIFO for writing with O_NONBLOCK and no reader gives
    // it.
    case ENXIO:
        return ErrorKind::NotRegular;
    case ENOSYS:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
        return ErrorKind::Unsupported;
    case EXDEV:
        return ErrorKind::CrossDevice;
    default:
        return ErrorKind::Other;
    }
}

// Kind and text both follow from the code, so a bare code makes a complete error.
SystemError::SystemError(std::int64_t code)
    : SystemError(code, KindOf(code), SystemErrorText(code)) {}

SystemError MissingNameError() {
    return SystemError(ENOENT);
}

// Must run before anything else can change errno.
SystemError LastSystemError() {
    return SystemError(errno);
}

} // namespace velmoria::platform
