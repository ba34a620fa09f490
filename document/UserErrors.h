#pragma once
// The errors a user can cause, and the texts both front ends show for them.
// Anything else that escapes an operation is a fault of the program.

#include "platform/SystemError.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmoria {

inline constexpr std::string_view kRefusedMessage = "Not a valid Velmoria saved game file";
inline constexpr std::string_view kNoLevelMessage =
    "No level selected - please choose a level first.";
inline constexpr std::string_view kSavedMessage = "Saved changes to file";

// Caused by the user's files or choices, and told to them as such.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why a file operation failed: a system error number, or a reason in words.
class FileErrorCause {
public:
    FileErrorCause(std::string reason) : text_(std::move(reason)) {}
    FileErrorCause(std::string_view reason) : text_(reason) {}
    FileErrorCause(const char* reason) : text_(reason) {}
    FileErrorCause(const platform::SystemError& error) : text_(error.Text()) {}
    static FileErrorCause FromErrno(int error);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// A file that cannot be opened, read, created or written:
// Cannot VERB file "PATH". REASON
class FileError : public UserError {
public:
    // The path is shown as the bytes the file system sees.
    FileError(std::string_view verb, const std::filesystem::path& path,
              const FileErrorCause& cause);
};

// Saving needs a level; the message is the one the editor logs.
class NoLevelError : public UserError {
public:
    NoLevelError() : UserError(std::string(kNoLevelMessage)) {}
};

std::string FileErrorText(std::string_view verb, std::string_view path, std::string_view reason);

// Why a save that is under the size limit could still not be held: the
// memory ran out. A 32-bit program has 2 GB of addresses (4 GB on 64-bit
// Windows), in which a file of some of those gigabytes and its tree may not
// fit; the 64-bit program opens it where the memory is there.
constexpr std::string_view NoMemoryForSaveReason() {
    if constexpr (sizeof(void*) < 8) {
        return "Not enough memory for a save this large: the 32-bit program has at most 2 to 4 "
               "GB for everything it holds; the 64-bit one opens it";
    }
    return "Not enough memory for a save this large";
}

} // namespace velmoria
