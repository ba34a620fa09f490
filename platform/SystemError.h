#pragma once
// A failed call into the operating system: the system's own error number
// (errno on POSIX, GetLastError's code on Windows), its text as the system
// words it, and the few kinds of failure callers act on, so that no caller
// has to know either system's numbers.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmoria::platform {

enum class ErrorKind {
    Other,
    NotFound,     // no such file or folder
    Exists,       // the name is taken
    AccessDenied, // permissions, or a read-only file system
    NoSpace,      // the disk or the quota is full
    WouldBlock,   // a lock held elsewhere, for a call that does not wait
    InUse,        // another program holds the file open in a way that forbids this
    Link,         // a symbolic link where none is followed
    NotRegular,   // a FIFO, device, socket or folder where a file is needed
    NotFolder,    // a file where a folder is needed
    Unsafe,       // a folder another user owns or may write in
    Unsupported,  // the file system or the system does not offer it
    CrossDevice,  // the two names are on different file systems
};

class SystemError : public std::runtime_error {
public:
    // what() is the text alone; callers put the file's name before it.
    SystemError(std::int64_t code, ErrorKind kind, const std::string& text)
        : std::runtime_error(text), code_(code), kind_(kind) {}
    // From the system's error number, its kind and text found from it.
    explicit SystemError(std::int64_t code);

    std::int64_t Code() const { return code_; }
    ErrorKind Kind() const { return kind_; }
    std::string Text() const { return what(); }

private:
    std::int64_t code_;
    ErrorKind kind_;
};

// The system's text for an error number ("No such file or directory").
std::string SystemErrorText(std::int64_t code);

// The kind of an error number.
ErrorKind KindOf(std::int64_t code);

// The system's own error for a name that is not there (ErrorKind::NotFound),
// for a refusal that found so without a failed call.
SystemError MissingNameError();

// The error the last failed system call left in this thread.
SystemError LastSystemError();

// Throws LastSystemError() unless ok: for the result of a system call.
inline void CheckSystemCall(bool ok) {
    if (!ok) {
        throw LastSystemError();
    }
}

} // namespace velmoria::platform
