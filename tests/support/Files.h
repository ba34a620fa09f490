#pragma once
// Whole-file reads and writes for setting up and checking tests. Plain
// system calls, so they also work in a child that gave up its privileges.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::testing {

// The file's bytes, or "<missing>" when it is not a regular file that can be read.
std::string ReadFile(const std::string& path);
std::string ReadFile(const QString& path);
inline std::string ReadFile(const char* path) {
    return ReadFile(std::string(path));
}

// Makes or replaces the file with exactly these bytes. False when that failed.
bool WriteFile(const std::string& path, std::string_view bytes);
bool WriteFile(const QString& path, std::string_view bytes);
inline bool WriteFile(const char* path, std::string_view bytes) {
    return WriteFile(std::string(path), bytes);
}

// The names in a folder, sorted, without "." and ".."; none when it cannot be read.
std::vector<std::string> ListFolder(const std::string& path);

} // namespace velmoria::testing
