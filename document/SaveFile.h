#pragma once
// The saved-game file: an eight-byte zero prefix, then 8-bit text lines.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmoria {

inline constexpr std::string_view kDefaultSaveName = "No name! - 0:00";
inline constexpr int kHeaderLineCount = 7;
// The two zero words before the text.
inline constexpr std::size_t kSavePrefixSize = 8;

// The four bytes at `at` as a little-endian word, at then moved past them;
// throws FileError when fewer are left.
std::uint32_t ReadStreamWord(std::string_view bytes, std::size_t& at);

// At least 8 bytes and both prefix words 0; only the first 8 are looked at.
bool IsValidSaveFile(std::string_view start);

} // namespace velmoria
