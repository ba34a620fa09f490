#pragma once
// The saved-game file: an eight-byte zero prefix, then 8-bit text lines.

#include <QIODevice>
#include <cstdint>
#include <string_view>

namespace velmoria {

inline constexpr std::string_view kDefaultSaveName = "No name! - 0:00";
inline constexpr int kHeaderLineCount = 7;

// Next four bytes as a little-endian word; throws FileError when short.
std::uint32_t ReadStreamWord(QIODevice& stream);

// At least 8 bytes and both prefix words 0. Leaves the stream after the
// last word read (offset 8 on success).
bool IsValidSaveFile(QIODevice& stream);

} // namespace velmoria
