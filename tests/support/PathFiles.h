#pragma once
// Whole-file reads and writes by path, free of Qt and of any one system's
// calls, so that tests of the Windows build use them too (names in Greek or
// Japanese, paths past 260 characters).

#include <filesystem>
#include <string>
#include <string_view>

namespace velmoria::testing {

// The file's bytes, or "<missing>" when it is not a regular file that can be read.
std::string ReadFile(const std::filesystem::path& path);

// Makes or replaces the file with exactly these bytes. False when that failed.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace velmoria::testing
