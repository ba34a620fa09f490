#pragma once
// This process: who it is (its id, its users) and its standard streams, as
// bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmoria::platform {

// This process's id, as the system's list of processes names it.
std::int64_t ThisProcessId();

// The users this process runs as, as FileStatus::ownerId names a file's
// owner: the real one (who started it) and the effective one (whose rights
// it has), which differ in a set-user-id program. -1 on Windows, whose
// users are SIDs.
struct ProcessUsers {
    std::int64_t real = -1;
    std::int64_t effective = -1;
};
ProcessUsers ThisProcessUsers();

enum class StandardStream { Input, Output, Error };

// Bytes in and out unchanged: no line-break translation (Windows only; a
// no-op on POSIX).
void UseBinaryStandardStreams();

// Writes all of bytes to the stream, going on after an interruption;
// throws SystemError (a closed pipe, a full disk).
void WriteAll(StandardStream stream, std::string_view bytes);

// Whether the stream is a console window, which shows characters, not
// bytes (Windows: GetConsoleMode succeeds on it). Always false on POSIX,
// where a terminal is handed the bytes as they are.
bool IsConsole(StandardStream stream);

// Writes text as its characters to a stream IsConsole says is a console
// (WriteConsoleW); throws SystemError (on POSIX always, as none is one).
void WriteConsoleText(StandardStream stream, std::u16string_view text);

// Up to size bytes of standard input; 0 at its end. Throws SystemError.
std::size_t ReadStandardInput(void* into, std::size_t size);

// The size of standard input when it is a regular file (redirected from
// one), so that it can be read in one go; nothing for a pipe, a terminal
// or anything else.
std::optional<std::uint64_t> StandardInputFileSize();

} // namespace velmoria::platform
