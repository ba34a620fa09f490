#pragma once
// The saved-game file: an eight-byte zero prefix, then 8-bit text lines.

#include <QIODevice>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmoria {

inline constexpr std::string_view kRefusedMessage = "Not a valid Velmoria saved game file";
inline constexpr std::string_view kNoLevelMessage =
    "No level selected - please choose a level first.";
inline constexpr std::string_view kDefaultSaveName = "No name! - 0:00";
inline constexpr std::string_view kSavedMessage = "Saved changes to file";
inline constexpr int kHeaderLineCount = 7;

// A file that cannot be opened, read, created or written. The message names
// the file: Cannot open file "PATH". REASON
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Saving needs a level; the message is the one the editor logs.
class NoLevelError : public std::runtime_error {
public:
    NoLevelError() : std::runtime_error(std::string(kNoLevelMessage)) {}
};

// Next four bytes as a little-endian word; throws FileError when short.
std::uint32_t ReadStreamWord(QIODevice& stream);

// At least 8 bytes and both prefix words 0. Leaves the stream after the
// last word read (offset 8 on success).
bool IsValidSaveFile(QIODevice& stream);

std::string FileErrorText(std::string_view verb, std::string_view path, std::string_view reason);

} // namespace velmoria
